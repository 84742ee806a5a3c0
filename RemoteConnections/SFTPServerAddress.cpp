/*
 * Splits a typed server address by cutting pieces off one string view: outer white space, scheme,
 * path, user name, and last the port. Each step searches only what the earlier ones left, so their
 * order matters. The results are copied into strings that do not depend on the caller's text.
 */
#include "RemoteConnections/SFTPServerAddress.hpp"

#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextScanning.hpp"

namespace orvane::SFTPServerAddress {
namespace {

// The prefixes are ASCII and no other character lower-cases to one of their
// letters, so comparing the bytes case-insensitively is the lower-cased test.
bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::optional<std::string> nonEmpty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

}  // namespace

bool Parts::operator==(const Parts& other) const {
  namespace text = platform::text;
  if (!text::equal(host, other.host) || port != other.port) return false;
  if (username.has_value() != other.username.has_value()) return false;
  return !username || text::equal(*username, *other.username);
}

Parts parse(std::string_view address) {
  std::string_view s = platform::text::trimmed(address);
  if (startsWithIgnoringCase(s, "sftp://")) s.remove_prefix(7);
  if (startsWithIgnoringCase(s, "ssh://")) s.remove_prefix(6);
  // The scheme must be gone by now, or its own slashes would end the address. Cutting the path
  // before the search for "@" keeps server/a@b from yielding a user name.
  if (const auto slash = s.find('/'); slash != std::string_view::npos) s = s.substr(0, slash);

  Parts parts;
  // The last "@" separates, so me@corp@server gives the user me@corp. With nothing before it, the
  // user name is absent, not empty.
  if (const auto at = s.rfind('@'); at != std::string_view::npos) {
    parts.username = nonEmpty(s.substr(0, at));
    s.remove_prefix(at + 1);
  }

  if (s.starts_with("[")) {
    const auto close = s.find(']');
    if (close == std::string_view::npos) {
      parts.host = std::string(s);
      return parts;
    }
    parts.host = std::string(s.substr(1, close - 1));
    const std::string_view after = s.substr(close + 1);
    if (after.starts_with(":")) parts.port = platform::text::int64Value(after.substr(1));
    return parts;
  }

  const auto colon = s.find(':');
  // Only a lone colon can introduce a port. A bare fe80::1 has two and stays whole, as does
  // server:abc, whose ending is not a number.
  if (colon != std::string_view::npos && colon == s.rfind(':')) {
    if (const auto port = platform::text::int64Value(s.substr(colon + 1))) {
      parts.host = std::string(s.substr(0, colon));
      parts.port = port;
      return parts;
    }
  }
  parts.host = std::string(s);
  return parts;
}

}  // namespace orvane::SFTPServerAddress
