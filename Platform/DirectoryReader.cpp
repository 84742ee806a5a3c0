/*
 * Wraps a directory stream and turns failed system calls into FileError. Both constructors end in
 * the one taking a descriptor, which lists through a duplicate; `next` then pulls entries from
 * that stream until it ends, and the destructor closes it.
 */
#include "Platform/DirectoryReader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orvane::platform {
namespace {

DirectoryReader::EntryType entryType(unsigned char type) {
  using T = DirectoryReader::EntryType;
  switch (type) {
    case DT_REG: return T::regular;
    case DT_DIR: return T::directory;
    case DT_LNK: return T::symbolicLink;
    case DT_UNKNOWN: return T::unknown;
    default: return T::other;
  }
}

}  // namespace

// A failed open reaches the delegate as an invalid descriptor and is reported there.
DirectoryReader::DirectoryReader(const std::string& path, bool followSymbolicLink)
    : DirectoryReader(
          FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followSymbolicLink ? 0 : O_NOFOLLOW))),
          path) {}

DirectoryReader::DirectoryReader(FileDescriptor folder, std::string pathForErrors)
    : path_(std::move(pathForErrors)), directory_(nullptr) {
  if (!folder.isValid()) throw FileError(FileError::Kind::systemCall, errno, "opendir", path_);
  // The listing takes its own descriptor; `folder` closes the one given.
  const int listed = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
  // The duplicate shares its file offset with `folder`, so the listing starts wherever that
  // descriptor stood.
  if (listed < 0) throw FileError(FileError::Kind::systemCall, errno, "opendir", path_);
  directory_ = ::fdopendir(listed);
  if (directory_ == nullptr) {
    // Saved first because close may overwrite errno. The destructor does not run when this
    // constructor throws, so `listed` is closed here.
    const int code = errno;
    ::close(listed);
    throw FileError(FileError::Kind::systemCall, code, "opendir", path_);
  }
}

DirectoryReader::~DirectoryReader() {
  if (directory_ != nullptr) ::closedir(directory_);
}

std::optional<DirectoryReader::Entry> DirectoryReader::next() {
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno untouched at the end,
    // so only a zero set beforehand tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(directory_);
    if (entry == nullptr) {
      if (errno != 0) throw FileError(FileError::Kind::systemCall, errno, "readdir", path_);
      return std::nullopt;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    return Entry{name, entryType(entry->d_type)};
  }
}

int DirectoryReader::descriptor() const { return ::dirfd(directory_); }

// Copies each name, because the view in an entry does not outlast the next read.
std::vector<std::string> allEntryNames(const std::string& path) {
  DirectoryReader reader(path, true);
  std::vector<std::string> names;
  while (const auto entry = reader.next()) names.emplace_back(entry->name);
  return names;
}

}  // namespace orvane::platform
