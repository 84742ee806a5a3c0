#pragma once
// The arithmetic of "/"-separated remote paths that browsing needs. Pure text
// operations: nothing is resolved against a server.
#include <string>
#include <string_view>

namespace orvane::RemotePath {

inline constexpr std::string_view root = "/";

// `path`, one "/", `name`; a final "/" of `path` is not doubled. The name is
// taken as it is: callers pass names that are single path components.
std::string appending(std::string_view name, std::string_view path);

// The path without its last component; "/" for a top-level or relative
// single-component path and for "/" itself.
std::string parent(std::string_view path);

// The empty text and "/" only.
bool isRoot(std::string_view path);

// No component is "." or "..": resolved against a folder, the path stays in it.
bool isContained(std::string_view path);

}  // namespace orvane::RemotePath
