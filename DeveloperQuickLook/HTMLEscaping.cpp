#include "DeveloperQuickLook/HTMLEscaping.hpp"

#include <cstring>

namespace orvane::html {

void appendEscaped(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Copy the run up to the next character that needs escaping in one go.
    const char* q = p;
    while (q < end && *q != '&' && *q != '<' && *q != '>' && *q != '"' && *q != '\'') ++q;
    out.append(p, q);
    if (q == end) break;
    switch (*q) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += "&#39;"; break;
    }
    p = q + 1;
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

}  // namespace orvane::html
