/*
 * Creates a file by listing the folder, picking a free name, writing the bytes to a temporary
 * sibling and moving that to the final name. The base name and extension are checked before the
 * coordination starts; everything after that runs inside the coordinated write and uses the URL it
 * grants. Once the temporary file has been created, a failed write, close or move unlinks it
 * before the exception travels on.
 */
#include "OrvaneActionKit/NewFileWriter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/Uuid.hpp"
#include "Platform/Files/DirectoryReader.hpp"
#include "Platform/Files/FileDescriptor.hpp"

namespace orvane {
namespace {

constexpr std::string_view temporaryPrefix = ".orvane-new-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t maximumNameLength = 255;  // bytes, as the file systems count them

// Lower-cases first and composes afterwards, so the key ends up in NFC whatever the case change
// produced. An accented letter stored as one code point and the same letter stored as base plus
// accent give one key.
std::string comparable(std::string_view name) { return platform::text::nfc(platform::text::lowercased(name)); }

// The explicit length 2 keeps the NUL in the search set; built from the literal alone, the view
// would end before it and find only "/".
bool holdsSeparatorOrNul(std::string_view text) { return text.find_first_of(std::string_view("/\0", 2)) != text.npos; }

void checkNameParts(std::string_view baseName, std::string_view pathExtension) {
  using Kind = NewFileError::Kind;
  if (baseName.empty() || baseName == "." || baseName == ".." || holdsSeparatorOrNul(baseName))
    throw NewFileError(Kind::invalidName, std::string(baseName));
  // An empty extension passes, unlike an empty base name; availableName() then produces a name
  // that ends in its dot.
  if (holdsSeparatorOrNul(pathExtension)) throw NewFileError(Kind::invalidName, std::string(pathExtension));
}

// Creates `path` (which must not exist) with `bytes`, with the permissions a
// new document gets (0666 less the umask). Removes it again on failure.
void writeTemporaryFile(const std::string& path, std::string_view bytes) {
  // O_EXCL makes the call fail if the path exists, a symbolic link included, so no existing file
  // is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw platform::FileError(platform::FileError::Kind::systemCall, errno, "open", path);
  platform::FileDescriptor file(fd);
  // The open stays outside this block: when it fails there is nothing of ours to remove, and an
  // unlink could delete somebody else's file.
  try {
    while (!bytes.empty()) {
      const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throw platform::FileError(platform::FileError::Kind::systemCall, errno, "write", path);
      // A write may accept fewer bytes than offered: if 6 of 10 are taken, the next round offers
      // the remaining 4. An interrupted call took none and is repeated unchanged.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // Closed by hand because some file systems report a failed write only here, and a destructor
    // could not pass that on.
    if (file.close() != 0) throw platform::FileError(platform::FileError::Kind::systemCall, errno, "close", path);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

}  // namespace

bool NewFileTemplate::operator==(const NewFileTemplate& other) const {
  return platform::text::equal(pathExtension, other.pathExtension) && data == other.data;
}

// The base class is initialised before the members, so the message has copied the name by the time
// name_ moves it away.
NewFileError::NewFileError(Kind kind, std::string name)
    : Error(kind == Kind::invalidName ? "\"" + name + "\" cannot be used as a file name"
                                      : "the file name \"" + name + "\" is longer than 255 bytes"),
      kind_(kind),
      name_(std::move(name)) {}

std::string NewFileNameResolver::availableName(std::string_view baseName, std::string_view pathExtension,
                                               const std::vector<std::string>& existingNames) {
  std::set<std::string> taken;
  for (const auto& name : existingNames) taken.insert(comparable(name));
  // Each existing name blocks at most one candidate, so this ends by n = size + 1.
  for (std::size_t n = 1;; ++n) {
    std::string candidate(baseName);
    // The first candidate carries no number. With "untitled.TXT" and "Untitled 2.txt" present, n =
    // 1 and n = 2 are both taken and "Untitled 3.txt" is returned, in the caller's own spelling.
    if (n >= 2) candidate += ' ' + std::to_string(n);
    candidate += ".";
    candidate += pathExtension;
    if (!taken.contains(comparable(candidate))) return candidate;
  }
}

platform::FileURL NewFileWriter::create(const platform::FileURL& folder, std::string_view baseName,
                                        const NewFileTemplate& fileTemplate) const {
  checkNameParts(baseName, fileTemplate.pathExtension);
  const platform::FileWritingOptions forMerging{platform::FileWritingOptions::forMerging};
  return coordinator.coordinateWriting(folder, forMerging, [&](const platform::FileURL& granted) {
    const auto existing = platform::allEntryNames(granted.path);
    const std::string name = NewFileNameResolver::availableName(baseName, fileTemplate.pathExtension, existing);
    // Measured only now because the number, the dot and the extension count as well, yet still
    // before the temporary file exists.
    if (name.size() > maximumNameLength) throw NewFileError(NewFileError::Kind::nameTooLong, name);
    const std::string finalPath = platform::path::appendingComponent(granted.path, name);
    const std::string temporaryPath = platform::path::appendingComponent(
        granted.path,
        std::string(temporaryPrefix) + platform::Uuid::random().uppercaseString() + std::string(temporarySuffix));

    writeTemporaryFile(temporaryPath, fileTemplate.data);
    try {
      operations_->moveItem(temporaryPath, finalPath);
    } catch (const platform::FileError& error) {
      ::unlink(temporaryPath.c_str());
      // Name the path the user asked for, not the temporary one that is gone.
      throw platform::FileError(error.kind(), error.code(), "create", finalPath);
    } catch (...) {
      ::unlink(temporaryPath.c_str());
      throw;
    }
    return platform::FileURL::fileURL(finalPath, false);
  });
}

}  // namespace orvane
