/*
 * Splits a URI reference with uriparser and copies out the parts the program needs, and separately
 * decodes percent escapes. Parsing leaves the path encoded, so a caller can split it at slashes
 * first and decode each piece later without an encoded "%2F" turning into a separator.
 */
#include "Platform/URIReference.hpp"

#include <uriparser/Uri.h>

namespace orvane::platform {
namespace {

// The view points into the parsed text and owns nothing, so parse copies it before returning. Null
// bounds, meaning an absent part, give an empty view.
std::string_view range(const UriTextRangeA& r) {
  if (!r.first || !r.afterLast) return {};
  return std::string_view(r.first, static_cast<std::size_t>(r.afterLast - r.first));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<URIReference> URIReference::parse(std::string_view text) {
  UriUriA uri;
  const char* error = nullptr;
  if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &error) != URI_SUCCESS) return std::nullopt;
  URIReference result;
  if (uri.scheme.first) result.scheme = std::string(range(uri.scheme));
  result.hasAuthority = uri.hostText.first != nullptr || uri.hostData.ip4 || uri.hostData.ip6 ||
                        uri.hostData.ipFuture.first;
  if (uri.absolutePath || result.hasAuthority) result.path.push_back('/');
  bool first = true;
  for (UriPathSegmentA* segment = uri.pathHead; segment; segment = segment->next) {
    // A flag is used because a first segment may be empty and still needs a slash after it.
    if (!first) result.path += '/';
    result.path += range(segment->text);
    first = false;
  }
  uriFreeUriMembersA(&uri);
  return result;
}

// Decodes in one pass: "%41" gives 4 * 16 + 1 = 65, "A", while "%2541" gives "%41" and is not
// decoded again. A "+" stays as it is, and the result may contain NUL bytes.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace orvane::platform
