/*
 * Tells whether an application is running and hands URLs to the desktop's opener. The running
 * check and RunningApplicationLock both get their path from lockFile(), so an application and
 * those asking about it agree on one file per bundle identifier. Opening a URL searches $PATH for
 * the opener and starts it as a detached process.
 */
#include "Platform/System/Workspace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "Platform/Process/ChildProcess.hpp"
#include "Platform/System/Log.hpp"
#include "Platform/Files/LockFile.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Files/UserDirectories.hpp"

namespace orvane::platform {
namespace {

constexpr std::string_view applicationsFolder = "orvane-apps";
constexpr std::string_view opener = "xdg-open";

const Logger& log() {
  static const Logger logger("platform", "workspace");
  return logger;
}

// Accepts only a name that stays a single entry of its folder. A slash or ".." would lead
// elsewhere, and a NUL byte would cut the path short once it is passed on as a C string.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The lock path for an identifier: "a.b" gives "orvane-apps/a.b.lock" under the runtime folder.
// Absent when the name is not plain, there is no runtime folder, or the private folder cannot be
// ensured.
std::optional<std::string> lockFile(std::string_view bundleIdentifier) {
  if (!isPlainName(bundleIdentifier)) return std::nullopt;
  const auto runtime = userRuntimeDirectory();
  if (!runtime) return std::nullopt;
  const std::string folder = path::appendingComponent(*runtime, applicationsFolder);
  if (!ensurePrivateDirectory(folder)) return std::nullopt;
  return path::appendingComponent(folder, std::string(bundleIdentifier) + ".lock");
}

// The first executable `name` in the absolute folders of $PATH.
std::optional<std::string> findProgram(std::string_view name) {
  // The default list serves only when PATH is unset; a PATH that is set but empty names no folders
  // and finds nothing.
  const char* search = std::getenv("PATH");
  std::string_view folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
    // An empty or relative entry would depend on the current directory, so it is skipped.
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate = path::appendingComponent(folder, name);
    struct stat info {};
    // Directories usually pass the X_OK check too, hence the test for a regular file. stat follows
    // symbolic links, so a link to a program counts.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

}  // namespace

const Workspace& Workspace::standard() {
  static const Workspace workspace;
  return workspace;
}

// False also when no lock path can be formed, so false does not prove that the application is
// absent.
bool Workspace::isApplicationRunning(std::string_view bundleIdentifier) const {
  const auto file = lockFile(bundleIdentifier);
  if (!file) return false;
  return LockFile::isHeld(*file);
}

bool Workspace::open(std::string_view url) const {
  // A URL that looks like an option would be read as one.
  if (url.empty() || url.front() == '-') return false;
  const auto program = findProgram(opener);
  if (!program) {
    // A missing opener is logged and still reported as true; only a refused URL or a failed start
    // gives false.
    log().notice("no " + std::string(opener) + " to open " + std::string(url));
    return true;
  }
  // Detached, with nothing of ours: a caller that reads our output (as in
  // $(orvane finder click ...)) must not wait for the opener, nor for
  // whatever it starts, to close it.
  ProcessLaunch launch{.executable = *program, .arguments = {std::string(url)}, .argument0 = std::string(opener)};
  launch.newSession = true;
  try {
    // Nothing waits for the opener's exit status, so true means that it started, not that the URL
    // was opened.
    ChildProcess::spawn(launch).detach();
  } catch (const ProcessLaunchError& error) {
    log().error("cannot start " + *program + " to open " + std::string(url) + ": " + error.what());
    return false;
  }
  return true;
}

// Failure does not throw here when no path can be formed: lock_ stays empty and held() returns
// false, so the caller has to check it.
RunningApplicationLock::RunningApplicationLock(std::string_view bundleIdentifier) {
  const auto file = lockFile(bundleIdentifier);
  if (!file) return;
  lock_ = LockFile::tryExclusive(*file);
}

RunningApplicationLock::~RunningApplicationLock() = default;

}  // namespace orvane::platform
