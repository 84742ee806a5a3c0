/*
 * Carries out file operations with Linux system calls and turns their failures into FileError. New
 * contents are written to a file created exclusively, which is removed again if writing fails;
 * replacing a file adds a rename from a side file in the same folder, so readers of the path see
 * the old contents or the new, not a part. The owner-only and umask-following variants share these
 * helpers and differ in the mode they pass. Cleanup of leftovers combines the listing, the
 * modification date and the removal defined here.
 */
#include "Platform/Files/FileOperations.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/Uuid.hpp"
#include "Platform/Files/DirectoryReader.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/UserDirectories.hpp"

namespace orvane::platform {
namespace {

// The default code is errno as it stands at the call, so call this straight after the failed
// system call. Where another call comes between, save errno first and pass it.
[[noreturn]] void fail(std::string_view operation, const std::string& path, int code = errno) {
  throw FileError(FileError::Kind::systemCall, code, operation, path);
}

// One write may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with the
// other 6. An interrupted call is simply repeated.
void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write", path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The permissions new folders and files are created with; the kernel takes
// the umask from them.
constexpr mode_t ownerOnlyFolder = 0700;
constexpr mode_t ownerOnlyFile = 0600;
// Under a umask of 022 these two become 0755 and 0644, while 0700 and 0600 stay as they are.
constexpr mode_t umaskFolder = 0777;
constexpr mode_t umaskFile = 0666;

// Creates `path` exclusively, writes (and flushes) it; removes it on failure.
// Errors name `reported` (by default `path`).
void writeExclusive(const std::string& path, std::string_view bytes, bool durable, mode_t mode = ownerOnlyFile,
                    const std::string& reported = {}) {
  const std::string& named = reported.empty() ? path : reported;
  // O_EXCL makes the open fail if the name is taken, even by a link. That failure is thrown before
  // the try block, so the unlink there only concerns a file this call created.
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) fail("open", named);
  try {
    writeAll(fd.get(), bytes, named);
    if (durable && ::fsync(fd.get()) != 0) fail("fsync", named);
    // Closed by hand because the destructor would drop a late write error. The descriptor is given
    // up even when this fails, so it is not closed twice.
    if (fd.close() != 0) fail("close", named);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

std::string errorMessage(std::string_view operation, int code, const std::string& path) {
  std::string message(operation);
  message += " \"" + path + "\"";
  // A code of 0 leaves the reason out, so that the FileError constructor can append its own.
  if (code != 0) message += std::string(": ") + std::strerror(code);
  return message;
}

// The folder's direct entries whose names are hidden (or not), without "."
// and "..".
std::vector<std::string> directoryEntries(const std::string& path, bool hidden) {
  DirectoryReader reader(path, true);
  std::vector<std::string> names;
  while (const auto entry = reader.next())
    if (entry->name.starts_with('.') == hidden) names.emplace_back(entry->name);
  return names;
}

// Creates `path` and its missing parents with `mode`.
void createFolders(const std::string& path, mode_t mode) {
  // Without this test an empty path would pass through the loop without creating anything and look
  // like success.
  if (path.empty()) fail("mkdir", path, ENOENT);
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return;  // the usual case
  // Walk the components from the top, so no recursion and no parent is skipped.
  std::size_t end = path[0] == '/' ? 1 : 0;
  // For "/a/b" the search starts at 1 and stops at 2, giving "/a"; it resumes at 3, finds no slash
  // and takes the whole path, then ends at 5, past the size of 4.
  while (end <= path.size()) {
    end = path.find('/', end);
    if (end == std::string::npos) end = path.size();
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && prefix != "/" && ::mkdir(prefix.c_str(), mode) != 0) {
      // Saved because the stat below may overwrite errno. EEXIST is normal for parents already
      // there or made meanwhile by someone else, and is accepted if the name leads to a folder.
      const int code = errno;
      struct stat info {};
      if (code != EEXIST || ::stat(prefix.c_str(), &info) != 0) fail("mkdir", prefix, code);
      if (!S_ISDIR(info.st_mode)) fail("mkdir", prefix, ENOTDIR);
    }
    ++end;
  }
}

// Writes a hidden side file with `mode` and renames it over `path`. A
// failure names `path`: the side file is ours, not the caller's.
void writeThroughSideFile(const std::string& path, std::string_view bytes, bool durable, mode_t mode) {
  // The side file sits beside its target because rename cannot cross file systems. The random part
  // keeps simultaneous writers of the same path apart.
  const std::string side = path::appendingComponent(path::deletingLastComponent(path),
                                                    std::string(FileOperations::sideFilePrefix) +
                                                        Uuid::random().uppercaseString());
  writeExclusive(side, bytes, durable, mode, path);
  // Until this succeeds, `path` keeps its old contents. Afterwards it has the side file's
  // permissions, not those of the file it replaced.
  if (::rename(side.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(side.c_str());
    fail("rename", path, code);
  }
}

}  // namespace

// The base class is built first, so the message reads `path` before it is moved into the member.
// For the other two kinds the message leaves out the errno text, but code() still returns what was
// passed.
FileError::FileError(Kind kind, int code, std::string_view operation, std::string path)
    : Error(kind == Kind::systemCall       ? errorMessage(operation, code, path)
            : kind == Kind::notRegularFile ? errorMessage(operation, 0, path) + ": not a regular file"
                                           : errorMessage(operation, 0, path) + ": file too large"),
      kind_(kind),
      code_(code),
      path_(std::move(path)) {}

const FileOperations& FileOperations::standard() {
  static const FileOperations operations;
  return operations;
}

void FileOperations::createDirectory(const std::string& path) const { createFolders(path, ownerOnlyFolder); }

void FileOperations::createDirectoryFollowingUmask(const std::string& path) const { createFolders(path, umaskFolder); }

void FileOperations::moveItem(const std::string& from, const std::string& to) const {
  // RENAME_NOREPLACE lets the kernel refuse an existing target with EEXIST in the same step as the
  // move; a separate test beforehand would leave a gap.
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    fail("rename", from);
}

void FileOperations::writeAtomically(const std::string& path, std::string_view bytes, bool durable) const {
  writeThroughSideFile(path, bytes, durable, ownerOnlyFile);
}

void FileOperations::writeAtomicallyFollowingUmask(const std::string& path, std::string_view bytes) const {
  // A link or a special file named as the output (a pipe, a terminal,
  // /dev/null, /dev/stdout) is written through, as a shell's ">" would;
  // renaming over it would put a regular file in its place.
  struct stat info {};
  // lstat looks at a link itself rather than its target. A folder is left to the side file route,
  // where the rename onto it fails.
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, umaskFile));
    if (fd.get() < 0) fail("open", path);
    writeAll(fd.get(), bytes, path);
    if (fd.close() != 0) fail("close", path);
    return;
  }
  writeThroughSideFile(path, bytes, false, umaskFile);
}

void FileOperations::writeNewFile(const std::string& path, std::string_view bytes) const {
  writeExclusive(path, bytes, true);
}

std::string FileOperations::readRegularFile(const std::string& path, std::size_t limit) const {
  const FileDescriptor fd = FileDescriptor::openRegularFile(path, FileDescriptor::Links::refuse);
  // Refuses an oversized file before reading it. The limit is inclusive: with 100, a file of 100
  // bytes passes and one of 101 does not.
  if (fd.size() > limit) throw FileError(FileError::Kind::tooLarge, 0, "read", path);
  std::string contents = fd.readAtMost(limit);
  // The file may have grown since it was measured.
  if (contents.size() > limit) throw FileError(FileError::Kind::tooLarge, 0, "read", path);
  return contents;
}

void FileOperations::removeItem(const std::string& path) const {
  if (::unlink(path.c_str()) == 0) return;
  // Linux answers EISDIR when unlink meets a folder, so only then is a tree removed; a missing
  // item is an error.
  if (errno != EISDIR) fail("unlink", path);
  // remove_all walks the tree iteratively and does not follow links.
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) fail("remove", path, error.value());
}

std::vector<std::string> FileOperations::contentsOfDirectory(const std::string& path) const {
  return directoryEntries(path, false);
}

std::vector<std::string> FileOperations::hiddenContentsOfDirectory(const std::string& path) const {
  return directoryEntries(path, true);
}

void FileOperations::removeHiddenLeftovers(const std::string& directory, std::string_view prefix, Date cutoff) const {
  for (const auto& name : hiddenContentsOfDirectory(directory)) {
    if (!name.starts_with(prefix)) continue;
    const std::string entry = path::appendingComponent(directory, name);
    const auto modified = modificationDate(entry);
    // An entry that has vanished, or whose time is exactly the cutoff, is passed over. A failed
    // removal below does not stop the rest.
    if (!modified || !(*modified < cutoff)) continue;
    try {
      removeItem(entry);
    } catch (const FileError&) {
    }
  }
}

// Flushing a file does not secure its name in the folder, so a new or renamed entry needs this
// afterwards to survive a crash.
void FileOperations::synchronizeDirectory(const std::string& path) const {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) fail("open", path);
  if (::fsync(fd.get()) != 0) fail("fsync", path);
}

std::optional<Date> FileOperations::modificationDate(const std::string& path) const {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  // Keeps the fraction: 12 s and 500000000 ns give 12.5.
  return Date::fromUnixTime(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
}

// A link whose target is gone still counts as existing, whereas directoryExists follows links and
// accepts one that leads to a folder.
bool FileOperations::itemExists(const std::string& path) const {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool FileOperations::directoryExists(const std::string& path) const {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> FileOperations::downloadsDirectory() const { return userDownloadsDirectory(); }

}  // namespace orvane::platform
