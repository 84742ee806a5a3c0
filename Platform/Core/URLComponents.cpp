/*
 * Splits URI references into components and joins components back into text, with one set of
 * validity rules for both directions. Parsing mainly cuts the text at its delimiters, from the
 * scheme at the front to the fragment at the end. It then calls string(), which tests each
 * component against the characters allowed there and refuses a path that would be taken for a host
 * or a scheme. A URL therefore holds text that passed this check, whether it came from parse or
 * from url(). Components stay encoded; host(), user() and path() decode on request.
 */
#include "Platform/Core/URLComponents.hpp"

#include <arpa/inet.h>

#include "Platform/Core/Text.hpp"

namespace orvane::platform {
namespace {

constexpr std::string_view subDelims = "!$&'()*+,;=";
constexpr std::int64_t maximumPort = 65535;

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return subDelims.find(c) != std::string_view::npos; }

// Expects a character that isHexDigit accepted; anything else would give a meaningless number.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

// unreserved / pct-encoded / sub-delims / the `extra` characters.
bool isValidComponent(std::string_view s, std::string_view extra) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // Both digits must lie inside the text: in "a%2" the escape starts at 1, and 1 + 2 reaches
      // the size 3, so it fails.
      if (i + 2 >= s.size() || !isHexDigit(s[i + 1]) || !isHexDigit(s[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool isValidScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  for (char c : s)
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

bool isValidIPLiteral(std::string_view inner) {
  if (!inner.empty() && (inner[0] == 'v' || inner[0] == 'V')) {
    // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
    std::size_t i = 1;
    while (i < inner.size() && isHexDigit(inner[i])) ++i;
    if (i == 1 || i >= inner.size() || inner[i] != '.' || i + 1 == inner.size()) return false;
    for (char c : inner.substr(i + 1))
      if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
    return true;
  }
  // Only what an IPv6 address is written with: inet_pton would stop at a NUL
  // and accept what came before it.
  for (char c : inner)
    if (!isHexDigit(c) && c != ':' && c != '.') return false;
  // INET6_ADDRSTRLEN counts the terminating NUL, so the longest text accepted leaves room for the
  // one written below.
  if (inner.size() >= INET6_ADDRSTRLEN) return false;
  char buffer[INET6_ADDRSTRLEN];
  inner.copy(buffer, inner.size());
  buffer[inner.size()] = '\0';
  unsigned char address[16];
  return inet_pton(AF_INET6, buffer, address) == 1;
}

bool isValidHost(std::string_view host) {
  if (!host.empty() && host.front() == '[')
    return host.size() >= 2 && host.back() == ']' && isValidIPLiteral(host.substr(1, host.size() - 2));
  return isValidComponent(host, "");
}

bool isValidPath(std::string_view path) { return isValidComponent(path, ":@/"); }
bool isValidQueryOrFragment(std::string_view s) { return isValidComponent(s, ":@/?"); }

// Port digits, or absent when not all digits or above the port range.
std::optional<std::int64_t> portValue(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Checking after each digit keeps the value small however many digits follow. Leading zeros
    // pass, so "0080" gives 80 and is assembled as "80".
    if (value > maximumPort) return std::nullopt;
  }
  return value;
}

bool parseAuthority(std::string_view authority, URLComponents& out) {
  std::string_view hostPort = authority;
  // The first "@" ends the user info. A second one lands in the host, where string() refuses it.
  if (const auto at = authority.find('@'); at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    hostPort = authority.substr(at + 1);
    // Only the first colon separates, so "u:a:b" gives the password "a:b". With "u:" the password
    // is present but empty, which keeps the colon on assembly.
    if (const auto colon = userInfo.find(':'); colon != std::string_view::npos) {
      out.percentEncodedUser = std::string(userInfo.substr(0, colon));
      out.percentEncodedPassword = std::string(userInfo.substr(colon + 1));
    } else {
      out.percentEncodedUser = std::string(userInfo);
    }
  }
  std::string_view host = hostPort;
  std::optional<std::string_view> portText;
  // Brackets are handled first because the address inside has colons of its own. An unbracketed
  // "::1" is cut at its first colon and fails, as ":1" is no port.
  if (!hostPort.empty() && hostPort.front() == '[') {
    const auto close = hostPort.find(']');
    if (close == std::string_view::npos) return false;
    host = hostPort.substr(0, close + 1);
    const std::string_view after = hostPort.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      portText = after.substr(1);
    }
  } else if (const auto colon = hostPort.find(':'); colon != std::string_view::npos) {
    host = hostPort.substr(0, colon);
    portText = hostPort.substr(colon + 1);
  }
  out.percentEncodedHost = std::string(host);
  if (portText && !portText->empty()) {
    out.port = portValue(*portText);
    if (!out.port) return false;
  }
  return true;
}

std::string decodedOrAsIs(std::string_view encoded) {
  std::string decoded = URLComponents::percentDecoded(encoded);
  return text::isValidUTF8(decoded) ? decoded : std::string(encoded);
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  if (!URLComponents::parse(text)) return std::nullopt;
  return URL(std::string(text));
}

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
  URLComponents out;
  std::string_view rest = text;

  const auto delimiter = rest.find_first_of(":/?#");
  // A colon starts the rest only if no "/", "?" or "#" comes before it, so "a/b:c" is all path.
  // "1a:b" has no valid scheme, stays a path too, and is refused on assembly.
  if (delimiter != std::string_view::npos && rest[delimiter] == ':' && isValidScheme(rest.substr(0, delimiter))) {
    out.scheme = std::string(rest.substr(0, delimiter));
    rest.remove_prefix(delimiter + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    // When no delimiter is found the search returns npos, the largest value, and min then takes
    // the whole rest.
    const auto end = std::min(rest.find_first_of("/?#"), rest.size());
    if (!parseAuthority(rest.substr(0, end), out)) return std::nullopt;
    rest.remove_prefix(end);
  }
  const auto pathEnd = std::min(rest.find_first_of("?#"), rest.size());
  out.percentEncodedPath = std::string(rest.substr(0, pathEnd));
  rest.remove_prefix(pathEnd);
  if (rest.starts_with("?")) {
    const auto end = std::min(rest.find('#'), rest.size());
    // `end` counts the "?" as well: for "?a=1#f" it is 4, and the query is the 3 characters after
    // the mark.
    out.percentEncodedQuery = std::string(rest.substr(1, end - 1));
    rest.remove_prefix(end);
  }
  if (rest.starts_with("#")) out.percentEncodedFragment = std::string(rest.substr(1));

  // Assembly checks every component; what parses must also assemble.
  if (!out.string()) return std::nullopt;
  return out;
}

// Dereferences without a test, relying on each way of making a URL to admit only text that parses.
// A new one must keep to that.
URLComponents URLComponents::of(const URL& url) { return *parse(url.absoluteString()); }

std::optional<std::string> URLComponents::host() const {
  if (!percentEncodedHost) return std::nullopt;
  std::string_view host = *percentEncodedHost;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return std::string(host.substr(1, host.size() - 2));
  return decodedOrAsIs(host);
}

std::optional<std::string> URLComponents::user() const {
  if (!percentEncodedUser) return std::nullopt;
  return decodedOrAsIs(*percentEncodedUser);
}

// An escaped "%2F" comes out as a plain "/", so code that splits the path into segments needs the
// encoded form.
std::string URLComponents::path() const { return decodedOrAsIs(percentEncodedPath); }

std::optional<std::string> URLComponents::string() const {
  if (scheme && !isValidScheme(*scheme)) return std::nullopt;
  const bool hasAuthority = percentEncodedHost.has_value();
  if (!hasAuthority && (percentEncodedUser || percentEncodedPassword || port)) return std::nullopt;
  if (percentEncodedUser && !isValidComponent(*percentEncodedUser, "")) return std::nullopt;
  if (percentEncodedPassword && !isValidComponent(*percentEncodedPassword, ":")) return std::nullopt;
  if (percentEncodedHost && !isValidHost(*percentEncodedHost)) return std::nullopt;
  if (port && (*port < 0 || *port > maximumPort)) return std::nullopt;
  if (!isValidPath(percentEncodedPath)) return std::nullopt;
  const std::string_view path = percentEncodedPath;
  if (hasAuthority && !path.empty() && path.front() != '/') return std::nullopt;
  // Without an authority, "//x" at the start of the path would read back as the host "x".
  if (!hasAuthority && path.starts_with("//")) return std::nullopt;
  if (!scheme && !hasAuthority) {
    // A colon in the first segment would read back as a scheme.
    const std::string_view first = path.substr(0, path.find('/'));
    if (first.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (percentEncodedQuery && !isValidQueryOrFragment(*percentEncodedQuery)) return std::nullopt;
  if (percentEncodedFragment && !isValidQueryOrFragment(*percentEncodedFragment)) return std::nullopt;

  std::string out;
  if (scheme) out += *scheme + ":";
  if (hasAuthority) {
    out += "//";
    // A password without a user is written ":secret@" and reads back with an empty user instead of
    // an absent one.
    if (percentEncodedUser || percentEncodedPassword) {
      if (percentEncodedUser) out += *percentEncodedUser;
      if (percentEncodedPassword) out += ":" + *percentEncodedPassword;
      out += "@";
    }
    out += *percentEncodedHost;
    if (port) out += ':' + std::to_string(*port);
  }
  out += percentEncodedPath;
  if (percentEncodedQuery) out += "?" + *percentEncodedQuery;
  if (percentEncodedFragment) out += "#" + *percentEncodedFragment;
  return out;
}

std::optional<URL> URLComponents::url() const {
  auto text = string();
  if (!text) return std::nullopt;
  return URL(std::move(*text));
}

std::string URLComponents::percentEncodedPathSegment(std::string_view segment) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    if (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@') {
      out += c;
    } else {
      // The unsigned value keeps both table indexes between 0 and 15, where char may be negative.
      // Encoding goes byte by byte, so C3 A9 becomes "%C3%A9".
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

std::string URLComponents::percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Malformed escapes are copied unchanged, so this never fails. The text is decoded once:
    // "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace orvane::platform
