#pragma once
// URI references as RFC 3986 defines them (liburiparser), and percent-decoding.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

struct URIReference {
  std::optional<std::string> scheme;  // as written (not lower-cased)
  bool hasAuthority = false;          // "//host..." present
  std::string path;                   // still percent-encoded; no query, no fragment

  // Absent when `text` is not a URI reference.
  static std::optional<URIReference> parse(std::string_view text);
};

// Decodes every "%XY"; absent when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace orvane::platform
