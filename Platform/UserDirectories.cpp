/*
 * Finds the user's data and runtime folders from the environment, with fallbacks when a variable
 * is missing. The data path is only computed, while the runtime folder is also created and checked
 * before it is returned.
 */
#include "Platform/UserDirectories.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Platform/FileOperations.hpp"
#include "Platform/Path.hpp"

namespace orvane::platform {
namespace {

std::optional<std::string> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  // An empty or relative value counts as unset, so callers fall through to their next choice.
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> userDataHome() {
  if (auto data = absoluteVariable("XDG_DATA_HOME")) return data;
  if (auto home = absoluteVariable("HOME")) return path::appendingComponent(*home, ".local/share");
  return std::nullopt;
}

std::optional<std::string> userRuntimeDirectory() {
  std::string directory;
  if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR"))
    directory = *runtime;
  else
    directory = "/tmp/orvane-" + std::to_string(geteuid());
  // A folder that fails here gives no result; there is no second try with the /tmp name.
  if (!ensurePrivateDirectory(directory)) return std::nullopt;
  return directory;
}

bool ensurePrivateDirectory(const std::string& path) {
  try {
    FileOperations::standard().createDirectory(path);
  } catch (const FileError&) {
    return false;
  }
  struct stat info {};
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test below.
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace orvane::platform
