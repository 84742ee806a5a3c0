#pragma once
// The extension's log lines, written once, and how their arguments are put in.
#include <initializer_list>
#include <string>
#include <string_view>

namespace orvane::FinderSyncLog {

inline constexpr std::string_view category = "sync";

inline constexpr std::string_view monitoring = "OrvaneSync monitoring roots=%ld terminals=%ld";
// Info level: shown only with --verbose.
inline constexpr std::string_view relativeFolderIgnored = "OrvaneSync ignores a watched folder that is not absolute: \"%{public}s\"";
inline constexpr std::string_view sent = "Sent %{public}s";
inline constexpr std::string_view sendFailed = "Mailbox send failed: %{public}@";
inline constexpr std::string_view chooseUnidentified =
    "Choose Folder could not identify its connection: identifier=%{public}s menu=%{public}s";

// Replaces the format's specifiers (%ld, %@, %{public}s, %{public}@ ...) in
// order with the arguments.
std::string format(std::string_view format, std::initializer_list<std::string_view> arguments);

}  // namespace orvane::FinderSyncLog
