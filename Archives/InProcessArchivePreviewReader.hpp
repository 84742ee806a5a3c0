#pragma once
// Lists an archive's entries for a preview, in this process, without
// extracting anything: it walks the entry headers through the libarchive
// shim and stops at the limits (entries, bytes of names, seconds). Names
// hidden by encryption are not an error; the catalogue says so.
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Archives/ArchivePreviewCatalog.hpp"
#include "Archives/ArchivePreviewLimits.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane {

class InProcessArchivePreviewReader {
 public:
  // `clock` measures the time limit; tests pass their own.
  explicit InProcessArchivePreviewReader(ArchivePreviewLimits limits,
                                         const platform::MonotonicClock& clock = platform::steadyClock());

  // Whether the last extension of `filePath`, lower-cased, is supported
  // (backup.tar.gz is, by "gz"; backup.tar.bz2 is not).
  static bool supports(std::string_view filePath);

  // Lists the archive at `archivePath`. Throws platform::FileError when
  // it cannot be opened as a regular file, ArchivePreviewError when it cannot
  // be listed or runs out of time, platform::CancellationError once `stop`
  // is requested.
  ArchivePreviewCatalog read(const std::string& archivePath, std::stop_token stop = {}) const;

  // A name fit to show: repaired UTF-8, control and format characters
  // replaced by U+FFFD, at most 8,192 characters.
  static std::string sanitizePreviewPath(std::string_view name);

  // Whether libarchive's failure message says that the archive is encrypted.
  static bool isEncryptionFailure(std::string_view message);

  // The gzip trailer's size field (the uncompressed size modulo 2^32) of
  // the file open on `fileDescriptor`; absent when it cannot be read. The
  // descriptor is left at offset 0.
  static std::optional<std::int64_t> gzipTrailerSize(int fileDescriptor);

  ArchivePreviewLimits limits;

 private:
  const platform::MonotonicClock* clock_;
};

}  // namespace orvane
