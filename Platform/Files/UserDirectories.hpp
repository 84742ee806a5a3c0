#pragma once
// The per-user folders the stand-ins keep their state in, and the one way
// such a folder is made: owner-only and checked to be ours.
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// ${XDG_DATA_HOME}, or ${HOME}/.local/share; absent when neither is set to an
// absolute path. Read from the environment on every call; nothing is created.
std::optional<std::string> userDataHome();

// The folders that hold shared data, most important first: userDataHome(),
// then ${XDG_DATA_DIRS} (default /usr/local/share:/usr/share). Entries that
// are not absolute are left out. Read from the environment on every call.
std::vector<std::string> dataDirectories();

// The user's Downloads folder: XDG_DOWNLOAD_DIR of the user-dirs file
// (${XDG_CONFIG_HOME}, or ${HOME}/.config, "user-dirs.dirs"), else
// ${HOME}/Downloads; absent without an absolute HOME. Like the target
// system's file manager, it names the folder whether or not it exists.
std::optional<std::string> userDownloadsDirectory();

// ${XDG_RUNTIME_DIR}; without it, the folder it would name, /run/user/<uid>,
// when that is a private folder of ours; else /tmp/orvane-<uid>. Made
// private; absent when it cannot be had safely (for example, someone else
// owns the /tmp folder). Every process of the user finds the same folder,
// with the variable or without.
std::optional<std::string> userRuntimeDirectory();
// The same rule, given the variable's value (or null) and the folder that
// holds the per-user session folders.
std::optional<std::string> userRuntimeDirectory(const char* variable, const std::string& sessionFolders);

// Creates `path` and its missing parents with mode 0700, then checks that
// `path` is a real folder (not a link) owned by this user, narrowing its mode
// to 0700 when it was wider. False when any of that fails.
bool ensurePrivateDirectory(const std::string& path);

}  // namespace orvane::platform
