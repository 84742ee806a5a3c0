#pragma once
// File resource values: what the file system says about one item (its type,
// sizes and modification date).
#include <cstdint>
#include <string>

#include "Platform/Core/Date.hpp"
#include "Platform/Files/FileOperations.hpp"  // FileError

namespace orvane::platform {

enum class FileResourceType { regular, directory, symbolicLink, other };

struct FileResourceValues {
  FileResourceType type = FileResourceType::other;
  std::int64_t fileSize = 0;           // bytes of content
  std::int64_t allocatedSize = 0;      // bytes the file occupies on disk
  Date contentModificationDate;

  bool isRegularFile() const { return type == FileResourceType::regular; }
  bool isDirectory() const { return type == FileResourceType::directory; }
};

// The values of the item at `path`, following a final symbolic link when
// `followSymbolicLinks`. Throws FileError when the item cannot be examined.
FileResourceValues fileResourceValues(const std::string& path, bool followSymbolicLinks = true);
// The same for an open descriptor.
FileResourceValues fileResourceValues(int fileDescriptor, const std::string& pathForErrors);

}  // namespace orvane::platform
