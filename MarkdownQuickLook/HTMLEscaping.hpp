#pragma once
// The one HTML escaping of every preview page: "&" first, then "<", ">", the
// double quote and the apostrophe.
#include <string>
#include <string_view>

namespace orvane {

inline void appendEscapedHTML(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* replacement;
    switch (text[i]) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"': replacement = "&quot;"; break;
      case '\'': replacement = "&#39;"; break;
      default: continue;
    }
    out.append(text, plain, i - plain);
    out += replacement;
    plain = i + 1;
  }
  out.append(text, plain, text.size() - plain);
}

inline std::string escapedHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscapedHTML(out, text);
  return out;
}

}  // namespace orvane
