#pragma once
// Path-name arithmetic on UTF-8 path texts, with the platform's rules.
// Nothing here touches the file system, and nothing normalizes Unicode: a
// path that will be opened is used byte for byte.
#include <string>
#include <string_view>

namespace orvane::platform::path {

// The last path component, ignoring trailing slashes ("/a/b/" -> "b", "/" -> "/").
std::string_view lastComponent(std::string_view path);

// The part after the last dot of the last component, or empty when there is
// none: no dot, the only dot is the first character (".zip"), the name ends
// in a dot ("a."), or the name is "." or "..".
std::string_view extension(std::string_view path);

// The path without its extension and the dot before it; unchanged when
// extension() is empty. Trailing slashes are dropped.
std::string deletingExtension(std::string_view path);

// The path without its last component ("/a/b" -> "/a", "/a" -> "/", "a" -> "").
std::string deletingLastComponent(std::string_view path);

// `base` + "/" + `component`, without doubling a slash.
std::string appendingComponent(std::string_view base, std::string_view component);

}  // namespace orvane::platform::path
