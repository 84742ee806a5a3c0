// The font specimen page: the file embedded as a base64 data URL under the
// family PreviewFont, a fixed specimen set in it, and the names of the
// file's first font.
#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "Platform/Core/HTMLEscaping.hpp"
#include "Platform/Files/FileData.hpp"
#include "Platform/HostUI/FontInfo.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

constexpr std::string_view unknownName = "Unknown";
constexpr std::string_view regularStyle = "Regular";
// The accented letters are spelled as UTF-8 bytes, so the source file's encoding does not matter.
// A hex escape swallows every hex digit after it, so a letter from a to f must not follow one
// directly.
constexpr std::string_view specimen =
    "<div class=fontsample>Hamburgefonts<br>0123456789<br>Xin ch\xC3\xA0o Vi\xE1\xBB\x87t Nam</div>";

void appendBase64(std::string& out, std::string_view data) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  const std::size_t start = out.size();
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  // The exact size is set first, and the pointer then fills it without further growth.
  out.resize(start + (n + 2) / 3 * 4);
  char* p = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // Three bytes form 24 bits, read off as four 6-bit indexes: "Man" gives 19, 22, 5, 46, which
    // is "TWFu".
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    *p++ = alphabet[v >> 18];
    *p++ = alphabet[(v >> 12) & 63];
    *p++ = alphabet[(v >> 6) & 63];
    *p++ = alphabet[v & 63];
  }
  // One or two bytes are left; absent ones count as zero and "=" fills the group, so "M" becomes
  // "TQ==". An empty rest adds nothing.
  if (i < n) {
    const unsigned v = (bytes[i] << 16) | (i + 1 < n ? bytes[i + 1] << 8 : 0);
    *p++ = alphabet[v >> 18];
    *p++ = alphabet[(v >> 12) & 63];
    *p++ = i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
}

// The label goes in unescaped and must be plain markup text; the value comes from the font and is
// escaped. The fallback stands in only for an absent value, so a present but empty name stays
// empty.
void appendMetric(std::string& out, std::string_view label, const std::optional<std::string>& value,
                  std::string_view fallback) {
  out += "<div><span>";
  out += label;
  out += "</span><b>";
  platform::html::appendEscaped(out, value ? std::string_view(*value) : fallback);
  out += "</b></div>";
}

}  // namespace

DeveloperPreviewDocument renderFont(const std::string& fileURL) {
  const std::string title = pageTitle(fileURL);
  const std::string extension = platform::text::lowercased(platform::path::extension(fileURL));

  const auto descriptors = platform::fonts::descriptorsFromFile(fileURL);
  // Must come before front(), which needs at least one descriptor. It also turns away a file
  // without fonts before its data is read for embedding.
  if (descriptors.empty()) throw RenderError(RenderError::Kind::unsupportedEncoding);
  const platform::FontDescriptor& first = descriptors.front();

  const std::string data = platform::file::read(fileURL, maximumDataBytes);
  if (data.size() > maximumDataBytes) throw RenderError(RenderError::Kind::tooLarge);

  std::string body;
  // The division rounds down, up to 4 bytes short of the encoded size; the extra 1024 takes that
  // in along with the surrounding markup.
  body.reserve(data.size() / 3 * 4 + 1024);
  body += "<style>@font-face{font-family:PreviewFont;src:url(data:font/";
  body += extension;
  body += ";base64,";
  appendBase64(body, data);
  body += ")}</style>";
  body += specimen;
  body += "<div class=metrics>";
  appendMetric(body, "Family", first.familyName, unknownName);
  appendMetric(body, "PostScript", first.postScriptName, unknownName);
  appendMetric(body, "Style", first.styleName, regularStyle);
  body += "</div>";
  // Never marked as truncated: the font is embedded whole or an error was thrown above.
  return {page(platform::text::uppercased(extension), title, body), title, false};
}

}  // namespace orvane::DeveloperPreviewRenderer
