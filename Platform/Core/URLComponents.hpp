#pragma once
// URLs by RFC 3986, as the platform's URL-components facility models them:
// parsing is strict (an unescaped space, a non-ASCII character, a malformed
// escape or a non-numeric port fails), every component keeps its spelling
// (the scheme its letter case, the host its case), and assembly gives back
// exactly the components set, with no "/" added to an empty path.
//
// This is deliberately not a browser's URL algorithm: that one drops default
// ports, rewrites paths and accepts text RFC 3986 rejects.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// A URI reference known to be valid, held as its text.
class URL {
 public:
  // Absent unless `text` is a valid RFC 3986 URI reference.
  static std::optional<URL> parse(std::string_view text);

  const std::string& absoluteString() const noexcept { return text_; }
  bool operator==(const URL&) const = default;

 private:
  explicit URL(std::string text) : text_(std::move(text)) {}
  std::string text_;
  friend struct URLComponents;
};

struct URLComponents {
  // Every text component is kept percent-encoded, as written. A component
  // that was not written is absent; the path is always there, maybe empty.
  std::optional<std::string> scheme;
  std::optional<std::string> percentEncodedUser;
  std::optional<std::string> percentEncodedPassword;
  // A bracketed IPv6 literal keeps its brackets here.
  std::optional<std::string> percentEncodedHost;
  // Ports are 0 to 65535; an empty port ("server:") is absent.
  std::optional<std::int64_t> port;
  std::string percentEncodedPath;
  std::optional<std::string> percentEncodedQuery;
  std::optional<std::string> percentEncodedFragment;

  // Absent when `text` is not a valid URI reference.
  static std::optional<URLComponents> parse(std::string_view text);
  static URLComponents of(const URL& url);

  // Decoded views. A component whose escapes do not decode to valid UTF-8
  // is given back still encoded.
  std::optional<std::string> host() const;  // an IPv6 literal without brackets
  std::optional<std::string> user() const;
  std::string path() const;

  // The URI reference these components spell, or absent when they cannot
  // form one: a character not allowed in its component, a port outside 0 to
  // 65535, a path that does not begin with "/" after an authority, and so on.
  std::optional<std::string> string() const;
  std::optional<URL> url() const;

  bool operator==(const URLComponents&) const = default;

  // One path segment with every character that is not allowed unescaped in a
  // segment ("/" and "%" included) percent-encoded.
  static std::string percentEncodedPathSegment(std::string_view segment);
  static std::string percentDecoded(std::string_view text);
};

}  // namespace orvane::platform
