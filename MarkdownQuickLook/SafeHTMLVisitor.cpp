/*
 * Turns the document tree into HTML in one walk: an enter step writes opening tags and decides
 * whether the children are visited, and an exit step writes the matching closing tags. Text from
 * the document is either escaped or reduced to letters, marks, numbers and a few joining
 * characters before it reaches the output. Links and images must first pass the rules at the top.
 * Image references and heading counts gather in the visitor, so a second render with the same
 * visitor continues both numberings.
 */
#include "MarkdownQuickLook/SafeHTMLVisitor_p.hpp"

#include <charconv>

#include "Platform/Core/HTMLEscaping.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/URLComponents.hpp"
#include "Platform/Core/UnicodeScalars.hpp"

namespace orvane {
namespace {

using Kind = MarkdownDocument::Kind;
using NodeID = MarkdownDocument::NodeID;

constexpr std::string_view imageIdentifierPrefix = "orvane-image-";
constexpr std::string_view checkedBox = "<input type=\"checkbox\" disabled checked>";
constexpr std::string_view uncheckedBox = "<input type=\"checkbox\" disabled>";

// The largest 64-bit value has 20 digits, so the buffer always suffices and the conversion result
// needs no check.
void appendNumber(std::string& out, std::uint64_t n) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  out.append(buffer, end);
}

// An absent title writes nothing, while a present but empty one still writes an empty attribute.
void appendTitle(std::string& out, std::optional<std::string_view> title) {
  if (!title) return;
  out += " title=\"";
  platform::html::appendEscaped(out, *title);
  out += '"';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict percent-decoding: absent when a "%" is not followed by two hex digits.
std::optional<std::string> strictlyPercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // The bounds test comes first, so a "%" with fewer than two characters after it, as in "a%2",
    // gives up without reading past the end.
    if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    i += 2;
  }
  return out;
}

}  // namespace

namespace SafeHTMLRules {

bool isAllowedLinkDestination(std::string_view destination) {
  if (destination.starts_with('#')) return true;
  auto reference = platform::URLComponents::parse(destination);
  if (!reference || !reference->scheme) return false;
  std::string scheme = platform::text::lowercased(*reference->scheme);
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Accepts only sources that are relative and never step up a folder. Absolute paths, home paths
// and anything with a scheme are refused first.
bool passesRelativeSourceTest(std::string_view source) {
  if (source.empty() || source.starts_with('/') || source.starts_with('~')) return false;
  if (auto reference = platform::URLComponents::parse(source); reference && reference->scheme) return false;
  // Decoding comes before the component test so that "%2e%2e/a.png" is seen as "../a.png" and
  // refused. A text that does not decode, such as "100%.png", is tested as written.
  std::string decoded = strictlyPercentDecoded(source).value_or(std::string(source));
  std::string_view rest = decoded;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    // Whole components are compared, so "a..b/c.png" passes but "a/../c.png" does not. With no
    // slash left, the rest is the last component.
    if (rest.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// Other characters are dropped, not treated as separators: "c++" gives "language-c" and "r, echo"
// gives "language-recho". What remains holds no quotes or angle brackets, so it goes into the
// attribute unescaped.
std::string languageAttribute(std::string_view info) {
  std::u32string kept;
  for (char32_t c : platform::text::scalars(info))
    if (platform::text::isLetterMarkOrNumber(c) || c == U'_' || c == U'-') kept.push_back(c);
  if (kept.empty()) return {};
  std::string language = platform::text::lowercased(platform::text::utf8(kept));
  if (language.empty()) return {};
  return " class=\"language-" + language + "\"";
}

// Runs of letters, marks and numbers are joined by single hyphens, so "Hello, World!" becomes
// "hello-world". A heading with no such characters becomes "section", so the identifier is never
// empty.
std::string headingSlug(std::string_view plainText) {
  std::u32string folded = platform::text::scalars(platform::text::caseAndDiacriticFolded(plainText));
  std::u32string joined;
  std::size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && !platform::text::isLetterMarkOrNumber(folded[i])) ++i;
    std::size_t start = i;
    while (i < folded.size() && platform::text::isLetterMarkOrNumber(folded[i])) ++i;
    // An empty run means only separators were left at the end, so no trailing hyphen is added.
    if (i == start) continue;
    if (!joined.empty()) joined.push_back(U'-');
    joined.append(folded, start, i - start);
  }
  std::string slug = platform::text::lowercased(platform::text::utf8(joined));
  return slug.empty() ? "section" : slug;
}

}  // namespace SafeHTMLRules

void SafeHTMLVisitor::render(const MarkdownDocument& d, NodeID from, std::string& out) {
  std::vector<bool> openAnchors;  // per link being rendered: whether "<a>" was written

  // Returns whether to visit the children. Nodes whose whole content is written here, such as
  // code, images and raw HTML, return false, so their text is not written twice.
  auto enter = [&](NodeID id) -> bool {
    const auto& n = d.node(id);
    switch (n.kind) {
      case Kind::document:
      case Kind::customBlock:
      case Kind::customInline: return true;
      case Kind::blockQuote: out += "<blockquote>"; return true;
      case Kind::codeBlock:
        out += "<pre><code";
        if (auto info = d.info(id)) out += SafeHTMLRules::languageAttribute(*info);
        out += '>';
        platform::html::appendEscaped(out, d.literal(id));
        out += "</code></pre>";
        return false;
      case Kind::heading: {
        std::string base = SafeHTMLRules::headingSlug(d.plainText(id));
        // Takes the count before this heading: the first "Notes" gets "notes", the second finds 1
        // and gets "notes-2".
        long count = headingCounts[base]++;
        out += "<h";
        appendNumber(out, n.level);
        out += " id=\"";
        out += base;
        if (count > 0) {
          out += '-';
          appendNumber(out, static_cast<std::uint64_t>(count) + 1);
        }
        out += "\">";
        return true;
      }
      case Kind::thematicBreak: out += "<hr>"; return false;
      case Kind::htmlBlock:
        out += "<pre class=\"raw-html\"><code>";
        platform::html::appendEscaped(out, d.literal(id));
        out += "</code></pre>";
        return false;
      case Kind::listItem:
        out += "<li>";
        if (n.checkbox == MarkdownDocument::Checkbox::checked) out += checkedBox;
        else if (n.checkbox == MarkdownDocument::Checkbox::unchecked) out += uncheckedBox;
        return true;
      case Kind::orderedList:
        out += "<ol";
        // Lists start at 1 by default in HTML, so only another start is written, zero included.
        if (n.start != 1) {
          out += " start=\"";
          appendNumber(out, n.start);
          out += '"';
        }
        out += '>';
        return true;
      case Kind::unorderedList: out += "<ul>"; return true;
      case Kind::paragraph: out += "<p>"; return true;
      case Kind::inlineCode:
        out += "<code>";
        platform::html::appendEscaped(out, d.literal(id));
        out += "</code>";
        return false;
      case Kind::emphasis: out += "<em>"; return true;
      case Kind::strong: out += "<strong>"; return true;
      case Kind::strikethrough: out += "<del>"; return true;
      case Kind::image: {
        // The alternative text is the image's flattened plain text, escaped once here for both
        // branches below.
        std::string alternative = platform::html::escaped(d.plainText(id));
        auto source = d.destination(id);
        if (source && SafeHTMLRules::passesRelativeSourceTest(*source)) {
          std::string identifier(imageIdentifierPrefix);
          // Numbered from the list's length before the image is added, so the first is 1. The same
          // source used twice gets two identifiers and two entries.
          appendNumber(identifier, attachments.size() + 1);
          out += "<img src=\"cid:";
          out += identifier;
          out += "\" alt=\"";
          out += alternative;
          out += '"';
          appendTitle(out, d.title(id));
          out += '>';
          attachments.push_back({std::move(identifier), std::string(*source)});
        } else {
          out += "<span class=\"image-unavailable\">[Image: ";
          out += alternative;
          out += "]</span>";
        }
        return false;
      }
      case Kind::inlineHTML:
        out += "<code class=\"raw-html\">";
        platform::html::appendEscaped(out, d.literal(id));
        out += "</code>";
        return false;
      case Kind::lineBreak: out += "<br>"; return false;
      case Kind::softBreak: out += '\n'; return false;
      case Kind::text: platform::html::appendEscaped(out, d.literal(id)); return false;
      case Kind::link: {
        auto destination = d.destination(id);
        bool allowed = destination && SafeHTMLRules::isAllowedLinkDestination(*destination);
        // Recorded for refused links too, because the exit step pops one entry per link. A refused
        // link still shows its text, without the anchor.
        openAnchors.push_back(allowed);
        if (allowed) {
          out += "<a href=\"";
          platform::html::appendEscaped(out, *destination);
          out += '"';
          appendTitle(out, d.title(id));
          out += '>';
        }
        return true;
      }
      case Kind::table: out += "<table>"; return true;
      // The head writes its own row tags, as its cells sit directly in it; body rows bring their
      // own.
      case Kind::tableHead: out += "<thead><tr>"; return true;
      case Kind::tableBody: out += "<tbody>"; return true;
      case Kind::tableRow: out += "<tr>"; return true;
      case Kind::tableCell:
        // A zero span marks a cell that another cell's span covers, so neither the cell nor its
        // content is written. The exit step repeats this test to keep the tags paired.
        if (n.spans.column == 0 || n.spans.row == 0) return false;
        out += n.inHead ? "<th" : "<td";
        if (n.spans.column >= 2) {
          out += " colspan=\"";
          appendNumber(out, n.spans.column);
          out += '"';
        }
        if (n.spans.row >= 2) {
          out += " rowspan=\"";
          appendNumber(out, n.spans.row);
          out += '"';
        }
        out += '>';
        return true;
    }
    return true;
  };

  auto exit = [&](NodeID id) {
    const auto& n = d.node(id);
    switch (n.kind) {
      case Kind::blockQuote: out += "</blockquote>"; break;
      case Kind::heading:
        out += "</h";
        appendNumber(out, n.level);
        out += '>';
        break;
      case Kind::listItem: out += "</li>"; break;
      case Kind::orderedList: out += "</ol>"; break;
      case Kind::unorderedList: out += "</ul>"; break;
      case Kind::paragraph: out += "</p>"; break;
      case Kind::emphasis: out += "</em>"; break;
      case Kind::strong: out += "</strong>"; break;
      case Kind::strikethrough: out += "</del>"; break;
      case Kind::link:
        // The innermost open link is last in the list, so its entry tells whether an anchor needs
        // closing.
        if (openAnchors.back()) out += "</a>";
        openAnchors.pop_back();
        break;
      case Kind::table: out += "</table>"; break;
      case Kind::tableHead: out += "</tr></thead>"; break;
      case Kind::tableBody: out += "</tbody>"; break;
      case Kind::tableRow: out += "</tr>"; break;
      case Kind::tableCell:
        if (n.spans.column == 0 || n.spans.row == 0) break;
        out += n.inHead ? "</th>" : "</td>";
        break;
      // The remaining kinds either have no tags of their own or were written complete on entry.
      default: break;
    }
  };

  d.walk(from, enter, exit);
}

}  // namespace orvane
