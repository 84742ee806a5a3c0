#pragma once
// Paths as text a POSIX shell reads back as exactly those paths, and which
// paths an action works on. Nothing here touches the file system except
// through the caller's directory predicate.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneActionKit/FinderActionContext.hpp"

namespace orvane {

namespace ShellPathFormatter {

// One single-quoted shell word: every apostrophe becomes '\'' and the whole is
// wrapped in apostrophes; every other byte (newlines, "$", backslashes,
// non-UTF-8 bytes, a leading "-") passes unchanged. "" gives ''.
std::string quote(std::string_view path);

// Each path quoted, joined by single spaces; no paths give "".
std::string joinedArguments(std::span<const std::string> paths);

// "cd -- " and the quoted directory, so a name starting with "-" is no option.
std::string cdCommand(std::string_view directory);

}  // namespace ShellPathFormatter

namespace FinderPathResolver {

// The selection when there is one (order and repeats kept), else the target
// alone, else nothing.
std::vector<std::string> actionPaths(const FinderActionContext& context);

// For each action path, the path itself when `isDirectory` says so, else its
// parent folder; standardized lexically ("." and repeated or trailing slashes
// removed, ".." resolved) and kept once, at its first place. `isDirectory` is
// asked once per action path, in order, and never about a parent.
std::vector<std::string> directoryPaths(const FinderActionContext& context,
                                        const std::function<bool(const std::string&)>& isDirectory);

}  // namespace FinderPathResolver

}  // namespace orvane
