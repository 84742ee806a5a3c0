#pragma once
// Creates a new file with given content in a folder under the first free
// name: "Untitled.txt", else "Untitled 2.txt", "Untitled 3.txt", ... Names
// are compared as the target system's file system compares them (lower-cased,
// canonically equivalent), hidden entries included.
//
// The file never appears half-written: the content goes to a hidden
// ".orvane-new-<UUID>.tmp" in the same folder, which is then moved to the
// final name without replacing anything, all inside one coordinated write of
// the folder. Should another writer take the name meanwhile, the call fails
// naming that path and leaves no temporary file behind; it does not retry.
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Error.hpp"
#include "Platform/Core/FileURL.hpp"
#include "Platform/Files/FileAccessCoordinator.hpp"
#include "Platform/Files/FileOperations.hpp"

namespace orvane {

struct NewFileTemplate {
  std::string pathExtension;  // without the dot, e.g. "txt"
  std::string data;           // the whole content of the new file

  // Extensions by canonical equivalence, data byte for byte.
  bool operator==(const NewFileTemplate& other) const;
};

// A base name or extension that cannot make a file name in one folder.
class NewFileError : public Error {
 public:
  enum class Kind {
    invalidName,  // empty, ".", "..", or holding "/" or NUL
    nameTooLong,  // the final name would exceed 255 bytes
  };
  NewFileError(Kind kind, std::string name);
  Kind kind() const noexcept { return kind_; }
  const std::string& name() const noexcept { return name_; }

 private:
  Kind kind_;
  std::string name_;
};

namespace NewFileNameResolver {

// The first of "B.e", "B 2.e", "B 3.e", ... that no existing name equals
// after lower-casing both (canonically equivalent texts are equal). The dot
// is written even when the extension is empty ("B.", "B 2.").
std::string availableName(std::string_view baseName, std::string_view pathExtension,
                          const std::vector<std::string>& existingNames);

}  // namespace NewFileNameResolver

class NewFileWriter {
 public:
  // `operations` does the final move; a test can make it fail.
  explicit NewFileWriter(platform::FileAccessCoordinator coordinator = {},
                         const platform::FileOperations& operations = platform::FileOperations::standard())
      : coordinator(coordinator), operations_(&operations) {}

  // The URL of the new file, inside the folder URL the coordination granted.
  // Throws NewFileError for a base name that is not one path component or a
  // name too long, before anything is touched; else the coordination's error
  // or platform::FileError of the listing, the write or the move.
  platform::FileURL create(const platform::FileURL& folder, std::string_view baseName,
                           const NewFileTemplate& fileTemplate) const;

  platform::FileAccessCoordinator coordinator;

 private:
  const platform::FileOperations* operations_;
};

}  // namespace orvane
