/*
 * Builds the HTML frame round a page body by joining fixed pieces of markup in order: head, style
 * sheet, header with badge and title, body, closing tags. A builder either hands a finished body
 * to page, or calls openPage, appends its body to the returned string and ends with closePage.
 * Badge and title are escaped here; the body goes in as markup, so its builder must already have
 * escaped any text taken from a file.
 */
#include "DeveloperQuickLook/DeveloperPageFrame.hpp"

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "Platform/Core/HTMLEscaping.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/TextDecoding.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

// Leaves the style element open; headerStart closes it. The style sheet therefore has to come
// between the two.
constexpr std::string_view documentHead =
    "<!doctype html><html><head><meta charset=utf-8><meta name=color-scheme content=\"light dark\">\n<style>\n";
constexpr std::string_view headerStart = "\n</style></head><body><header><span class=badge>";
constexpr std::string_view badgeEnd = "</span><h1>";
constexpr std::string_view headerEnd = "</h1></header>";
constexpr std::string_view documentEnd = "</body></html>";

// Written into the style element as it stands, so it must not hold a closing style tag. The dark
// rules come last because a media query adds no weight to a selector: placed before the light
// rules, they would lose to them.
constexpr std::string_view styleSheetText =
    ":root{font:15px -apple-system,BlinkMacSystemFont,sans-serif;color:#18202d;background:#f6f8fb}\n"
    "*{box-sizing:border-box}\n"
    "body{margin:0;padding:28px}\n"
    "header{display:flex;align-items:center;gap:12px;margin-bottom:22px}\n"
    "h1{font-size:24px;margin:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}\n"
    ".badge{font:700 11px ui-monospace;padding:5px 8px;border-radius:7px;background:#dcecff;color:#0767d6}\n"
    ".banner{padding:10px 12px;background:#fff3cd;color:#6d5200;border-radius:8px;margin-bottom:12px}\n"
    ".tree,details,.codewrap,.tablewrap,.metrics{background:#fff;border:1px solid #dbe1ea;border-radius:12px}\n"
    "details{padding:10px;margin:7px}\n"
    ".node{margin-left:18px}\n"
    ".key,.keyword{color:#0876e8}\n"
    ".string{color:#16843d}\n"
    ".number{color:#9b51e0}\n"
    ".null,.meta{color:#7b8492}\n"
    ".meta{margin-left:10px}\n"
    ".codewrap,.tablewrap{overflow:auto;max-height:620px}\n"
    ".code{border-collapse:collapse;width:100%;font:13px ui-monospace,SFMono-Regular,Menlo,monospace}\n"
    ".code td{padding:2px 10px;white-space:pre;vertical-align:top}\n"
    ".ln{width:1%;text-align:right;color:#9ba3af;user-select:none;border-right:1px solid #e7ebf0}\n"
    ".error{background:#fff0f0}\n"
    ".warn{background:#fff8e8}\n"
    ".debug{opacity:.7}\n"
    "table{border-collapse:separate;border-spacing:0;min-width:100%}\n"
    "th,td{padding:8px 10px;border-bottom:1px solid #e5e9ef;text-align:left;white-space:nowrap}\n"
    "thead th{position:sticky;top:0;background:#edf2f8}\n"
    ".row{color:#8c95a2}\n"
    ".fontsample{font:52px PreviewFont,sans-serif;line-height:1.25;padding:28px;background:#fff;border-radius:12px;"
    "margin-bottom:16px}\n"
    ".metrics{padding:16px}\n"
    ".metrics div{display:flex;justify-content:space-between;padding:7px}\n"
    ".metrics span{color:#7b8492}\n"
    ".empty{padding:20px;color:#7b8492}\n"
    "@media(prefers-color-scheme:dark){\n"
    ":root{color:#e8edf5;background:#111821}\n"
    ".tree,details,.codewrap,.tablewrap,.metrics,.fontsample{background:#182331;border-color:#314052}\n"
    "thead th{background:#223044}\n"
    ".ln{border-color:#314052}\n"
    ".error{background:#402124}\n"
    ".warn{background:#3b321d}\n"
    ".badge{background:#123d70;color:#62adff}\n"
    "}";

}  // namespace

// A copy of a constant, so it is ready before any start-up code in other files could read it. The
// earlier extern declaration in the header gives this const its external linkage.
const std::string_view styleSheet = styleSheetText;

std::string openPage(std::string_view badge, std::string_view title, std::size_t bodyCapacity) {
  std::string out;
  // Aims at a single allocation. The 64 covers badgeEnd and headerEnd, 11 + 14 = 25 bytes, and
  // leaves 39 for what escaping adds to badge and title. The capacity is only a hint: a longer
  // body makes the string grow and nothing is cut.
  out.reserve(documentHead.size() + styleSheetText.size() + headerStart.size() + badge.size() + title.size() +
              64 + bodyCapacity + documentEnd.size());
  out += documentHead;
  out += styleSheetText;
  out += headerStart;
  // Escaped because a badge may come from the file's own name, as the font page's does from the
  // extension.
  platform::html::appendEscaped(out, badge);
  out += badgeEnd;
  platform::html::appendEscaped(out, title);
  out += headerEnd;
  return out;
}

// Call it once, after the last of the body; until then the page lacks its closing tags.
void closePage(std::string& page) { page += documentEnd; }

std::string page(std::string_view badge, std::string_view title, std::string_view body) {
  std::string out = openPage(badge, title, body.size());
  out += body;
  closePage(out);
  return out;
}

// A file name may hold bytes that are not valid UTF-8, while the page declares itself UTF-8, so
// the name is repaired before it is used as a title.
std::string pageTitle(std::string_view fileURL) {
  return platform::text::decodeUTF8Repairing(platform::path::lastComponent(fileURL));
}

}  // namespace orvane::DeveloperPreviewRenderer
