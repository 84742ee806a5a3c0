#pragma once
// The one HTML escaping of every page the system writes: "&" first, then "<",
// ">", the double quote and the apostrophe become "&amp;", "&lt;", "&gt;",
// "&quot;" and "&#39;". A NUL byte, which HTML does not allow in a page (a
// browser drops it without a trace), becomes U+FFFD, as the Markdown parser
// turns it in the text it parses.
#include <cstring>
#include <string>
#include <string_view>

namespace orvane::platform::html {

namespace detail {
constexpr std::string_view replacement(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    case '\0': return "\xEF\xBF\xBD";
    default: return {};
  }
}
}  // namespace detail

// The length of `text` once escaped: what a page budget is charged for it.
inline std::size_t escapedSize(std::string_view text) {
  std::size_t size = text.size();
  for (char c : text) size += detail::replacement(c).empty() ? 0 : detail::replacement(c).size() - 1;
  return size;
}

// Appends `text` escaped to `out`. Measures first, so that even a page-sized
// text grows the output once.
inline void appendEscaped(std::string& out, std::string_view text) {
  using detail::replacement;
  const std::size_t extra = escapedSize(text) - text.size();
  if (extra == 0) {
    out.append(text);
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + text.size() + extra);
  char* p = out.data() + start;
  for (char c : text) {
    std::string_view r = replacement(c);
    if (r.empty()) {
      *p++ = c;
    } else {
      std::memcpy(p, r.data(), r.size());
      p += r.size();
    }
  }
}

inline std::string escaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

}  // namespace orvane::platform::html
