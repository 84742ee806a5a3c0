/*
 * Checks typed SMB addresses and takes their URLs apart. normalizedURL is the entry for typed text
 * and throws on bad input; the functions that take a URL report a missing part as an absent value.
 * Nothing is kept between calls. Share names come from the decoded path, while the share's root
 * URL is built from the percent-encoded one.
 */
#include "RemoteConnections/SMBServerAddress.hpp"

#include <array>
#include <vector>

#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextScanning.hpp"
#include "RemoteConnections/RemoteUploadError.hpp"

namespace orvane::SMBServerAddress {
namespace {

using platform::URL;
using platform::URLComponents;

// These must stay lower-case: findIgnoringCase lowers only the text it searches, so a capital
// letter here would never match.
constexpr std::array<std::string_view, 3> bonjourServiceSuffixes{"._smb._tcp", "._cifs._tcp", "._afpovertcp._tcp"};
constexpr std::string_view localDomain = ".local";

bool isSMBScheme(const std::optional<std::string>& scheme) {
  return scheme && platform::text::lowercased(*scheme) == "smb";
}

bool hasHost(const URLComponents& components) {
  return components.percentEncodedHost && !components.percentEncodedHost->empty();
}

// The first non-empty "/"-separated piece.
std::optional<std::string_view> firstPiece(std::string_view path) {
  std::size_t start = 0;
  while (start < path.size()) {
    // The minimum turns "not found" into the end of the path, so a last piece needs no case of its
    // own. In "//Team/2024" the slashes at 0 and 1 are stepped over, and the one at 6 ends "Team",
    // which starts at 2.
    const auto slash = std::min(path.find('/', start), path.size());
    if (slash > start) return path.substr(start, slash - start);
    start = slash + 1;
  }
  return std::nullopt;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// First occurrence of the ASCII `needle` ignoring ASCII letter case. The
// suffixes searched for are ASCII, so byte offsets stay exact.
std::size_t findIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    std::size_t j = 0;
    while (j < needle.size() && asciiLower(haystack[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

URL normalizedURL(std::string_view address) {
  std::string text(platform::text::trimmed(address));
  if (text.empty()) throw RemoteUploadError::transport(std::string(emptyAddressMessage));
  if (text.find("://") == std::string::npos) text.insert(0, "smb://");
  const auto components = URLComponents::parse(text);
  if (!components || !isSMBScheme(components->scheme) || !hasHost(*components))
    throw RemoteUploadError::transport(std::string(invalidAddressMessage));
  return *URL::parse(text);
}

std::optional<std::string> shareDisplayName(const URL& url) {
  // Kept in a local because firstPiece returns a view into it; the piece is copied before the
  // local goes away.
  const std::string path = URLComponents::of(url).path();
  const auto piece = firstPiece(path);
  if (!piece) return std::nullopt;
  return std::string(*piece);
}

std::optional<std::string> shareName(const URL& url) {
  auto name = shareDisplayName(url);
  if (!name) return std::nullopt;
  return platform::text::lowercased(*name);
}

std::optional<URL> shareRootURL(const URL& url) {
  URLComponents components = URLComponents::of(url);
  if (!isSMBScheme(components.scheme) || !hasHost(components)) return std::nullopt;
  // Splitting the encoded path keeps a %2F inside a share name from acting as a separator, and the
  // piece can go back into the URL without being encoded again.
  const auto share = firstPiece(components.percentEncodedPath);
  if (!share) return std::nullopt;
  components.percentEncodedUser.reset();
  components.percentEncodedPassword.reset();
  components.percentEncodedPath = '/' + std::string(*share);
  components.percentEncodedQuery.reset();
  components.percentEncodedFragment.reset();
  return components.url();
}

std::optional<std::string> resolvableHost(const URL& url) {
  const auto host = URLComponents::of(url).host();
  if (!host || host->empty()) return std::nullopt;
  // The explicit string_view selects the text overload.
  return resolvableHost(std::string_view(*host));
}

std::string resolvableHost(std::string_view host) {
  while (host.ends_with('.')) host.remove_suffix(1);
  for (const std::string_view suffix : bonjourServiceSuffixes) {
    std::size_t found = findIgnoringCase(host, std::string(suffix) + std::string(localDomain));
    if (found == std::string_view::npos) found = findIgnoringCase(host, suffix);
    // Everything from the match on is replaced, whatever follows it. In "Office-NAS._SMB._tcp.lan"
    // the bare suffix is found at 10, so the first ten bytes are kept in their own case and the
    // result is "Office-NAS.local".
    if (found != std::string_view::npos) return std::string(host.substr(0, found)) + std::string(localDomain);
  }
  return std::string(host);
}

}  // namespace orvane::SMBServerAddress
