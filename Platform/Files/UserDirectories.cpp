/*
 * Builds per-user folder paths from environment variables and the user-dirs file, falling back
 * step by step when a source is absent or not absolute. The data and downloads paths are only
 * computed, while the runtime folder also goes through ensurePrivateDirectory(), which creates and
 * checks it before it is returned. Nothing is cached between calls.
 */
#include "Platform/Files/UserDirectories.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Platform/Core/Path.hpp"
#include "Platform/Files/FileOperations.hpp"

namespace orvane::platform {
namespace {

// An empty variable counts as unset, since its first character is the terminator. The value is
// copied because a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

// The value of `key` in a user-dirs file: `KEY="$HOME/rest"` or
// `KEY="/absolute"`; absent for anything else.
std::optional<std::string> userDirsValue(std::string_view file, std::string_view key, const std::string& home) {
  while (!file.empty()) {
    const auto end = file.find('\n');
    std::string_view line = file.substr(0, end);
    file = end == std::string_view::npos ? std::string_view{} : file.substr(end + 1);
    // Requiring =" right after the key keeps a longer name such as XDG_DOWNLOAD_DIR_OLD from
    // matching.
    if (line.substr(0, key.size()) != key || line.substr(key.size(), 2) != "=\"") continue;
    line.remove_prefix(key.size() + 2);
    // An empty value leaves just the closing quote, size 1, and is passed over; this also
    // guarantees that front() below has a character to read.
    if (line.size() < 2 || line.back() != '"') continue;
    line.remove_suffix(1);
    if (line.substr(0, 5) == "$HOME") return home + std::string(line.substr(5));
    if (line.front() == '/') return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> userDownloadsDirectory() {
  const auto home = absoluteVariable("HOME");
  if (!home) return std::nullopt;
  const auto config = absoluteVariable("XDG_CONFIG_HOME");
  const std::string file = path::appendingComponent(config ? *config : path::appendingComponent(*home, ".config"),
                                                    "user-dirs.dirs");
  try {
    const std::string contents = FileOperations::standard().readRegularFile(file, 64 * 1024);
    // No usable line, like a FileError from the read, leads to the default below.
    if (auto folder = userDirsValue(contents, "XDG_DOWNLOAD_DIR", *home)) return folder;
  } catch (const FileError&) {
  }
  return path::appendingComponent(*home, "Downloads");
}

std::optional<std::string> userDataHome() {
  if (auto data = absoluteVariable("XDG_DATA_HOME")) return data;
  if (auto home = absoluteVariable("HOME")) return path::appendingComponent(*home, ".local/share");
  return std::nullopt;
}

std::vector<std::string> dataDirectories() {
  std::vector<std::string> folders;
  if (auto home = userDataHome()) folders.push_back(std::move(*home));
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view rest = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto part = rest.substr(0, colon);
    if (part.starts_with('/')) folders.emplace_back(part);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // not end. For "/a::b:/c" the parts are "/a", "", "b" and "/c", of which the first and last
    // are kept.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

std::optional<std::string> userRuntimeDirectory() {
  return userRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"), "/run/user");
}

std::optional<std::string> userRuntimeDirectory(const char* variable, const std::string& sessionFolders) {
  std::string directory;
  if (variable && variable[0] == '/') {
    directory = variable;
  } else {
    // Without the variable, the folder it would have named, when the session
    // made it for us: a process started outside the session (from cron, say)
    // must meet the same notifications and locks as one inside it.
    directory = path::appendingComponent(sessionFolders, std::to_string(geteuid()));
    // lstat does not follow a link, so a link here does not count as the session's folder. For uid
    // 1000, a /run/user/1000 with mode 0755 is passed over for /tmp/orvane-1000.
    struct stat info {};
    const bool sessionFolder = lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                               info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
    if (!sessionFolder) directory = "/tmp/orvane-" + std::to_string(geteuid());
  }
  if (!ensurePrivateDirectory(directory)) return std::nullopt;
  return directory;
}

bool ensurePrivateDirectory(const std::string& path) {
  try {
    FileOperations::standard().createDirectory(path);
  } catch (const FileError&) {
    return false;
  }
  // The folder may have existed before the call, so its type and owner are checked before its mode
  // is touched.
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace orvane::platform
