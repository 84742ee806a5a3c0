#pragma once
// Reading files the way a preview does: the size the file system reports
// (its "file size" resource value) and the file's bytes, read in one go with
// a cap so that a file that grows after the size check cannot blow the budget.
// Failures are the platform's FileError (Platform/Files/FileOperations.hpp).
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Files/FileOperations.hpp"

namespace orvane::platform::file {

// The size of the item at `path` (symbolic links followed): a number for a
// regular file, nothing when the file system knows no byte size for it (a
// folder, a device). Throws FileError when the item cannot be looked up.
std::optional<std::uint64_t> size(const std::string& path);

// The first `limit` + 1 bytes at most, so that a caller can tell "longer than
// the limit" without reading an endless file. Symbolic links are followed;
// anything but a regular file is FileError::Kind::notRegularFile.
std::string read(const std::string& path, std::uint64_t limit);

// The first `limit` bytes of the regular file at `path` (the whole of a
// shorter one), or absent when it cannot be opened or read: for files the
// product reads whole when they are there, such as its own resources.
std::optional<std::string> readStart(const std::string& path, std::uint64_t limit);

}  // namespace orvane::platform::file
