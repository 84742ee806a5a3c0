#include "Archives/InProcessArchivePreviewReader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "Archives/ArchivePreviewError.hpp"
#include "Archives/ArchiveReaderShim_p.h"
#include "Archives/PreviewText_p.hpp"
#include "Archives/ThreadUTF8Locale_p.hpp"
#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextDecoding.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/SecurityScope.hpp"

namespace orvane {
namespace {

constexpr std::size_t maximumNameCharacters = 8192;
constexpr std::size_t maximumMessageCharacters = 500;
// A preview's whole list is reserved at once (5,000 entries, under a MB of
// address space whose untouched pages cost nothing): growing it copied
// every entry several times into fresh memory.
constexpr std::int64_t maximumReservedEntries = 8192;
constexpr int32_t statusEndOfArchive = 1;
constexpr int32_t statusWarning = -20;
constexpr const char* notGzipText = "This is not a valid GZIP archive.";

// Lower-cased fragments of libarchive's messages for archives it cannot list
// because they are encrypted. The last two are how header-encrypted RAR4 and
// RAR5 archives fail; without them such an archive would read as damaged.
constexpr std::array<std::string_view, 6> encryptionFailureFragments{
    "encrypted archive", "header is encrypted",           "wrong password",
    "passphrase",        "rar encryption support unavailable", "encryption is not supported",
};

class ShimReader {
 public:
  explicit ShimReader(orvane_archive_reader* reader) : reader_(reader) {}
  ~ShimReader() { orvane_archive_reader_close(reader_); }
  ShimReader(const ShimReader&) = delete;
  ShimReader& operator=(const ShimReader&) = delete;
  orvane_archive_reader* get() const { return reader_; }

 private:
  orvane_archive_reader* reader_;
};

std::string errorMessage(orvane_archive_reader* reader) {
  const char* text = orvane_archive_reader_error(reader);
  return previewtext::characterPrefix(platform::text::decodeUTF8Repairing(text == nullptr ? "" : text), maximumMessageCharacters);
}

// A tar made of "." names every entry from "./" and lists "." itself; one
// made of "dir/." names them "dir/./..."; tar keeps a doubled slash as typed
// (".//b"). Shown as file managers show such an archive: without the "."
// steps and the empty ones ("./a" is "a", "dir/./a" is "dir/a", ".//b" is
// "b", "d//e" is "d/e"), and without the folder that is the archive's own
// top (its name becomes empty, and an empty name is not listed). A name from
// the root keeps its leading "/", a folder's its trailing one.
std::string withoutDotSteps(std::string_view name) {
  const auto clean = [](std::string_view text) {
    return text != "." && !text.starts_with("./") && !text.ends_with("/.") && text.find("/./") == text.npos &&
           text.find("//") == text.npos;
  };
  if (clean(name)) return std::string(name);
  std::string steps = name.starts_with('/') ? "/" : "";
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view step = name.substr(start, end - start);
    if (!step.empty() && step != ".") {
      if (!steps.empty() && !steps.ends_with('/')) steps += '/';
      steps += step;
    }
    start = end + 1;
  }
  if (name.ends_with('/') && !steps.empty() && !steps.ends_with('/')) steps += '/';
  return steps;
}

// ISO 8601 internet date-time in UTC with whole seconds; absent for a time
// the calendar cannot hold.
std::optional<std::string> internetDateTime(std::int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  if (::gmtime_r(&seconds, &parts) == nullptr) return std::nullopt;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(parts.tm_year) + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return std::string(buffer);
}

// Whether the file starts with a ZIP local header whose flags say that the
// central directory is encrypted (bit 13, which also masks the local
// headers). libarchive lists such an archive as empty, or fails without a
// message; either way its names are hidden by encryption.
bool hasEncryptedZIPDirectory(int fd) {
  unsigned char header[8];
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  const bool isLocalHeader = header[0] == 'P' && header[1] == 'K' && header[2] == 3 && header[3] == 4;
  return isLocalHeader && (header[7] & 0x20) != 0;
}

ArchivePreviewCatalog encryptedCatalog(std::vector<ArchivePreviewEntry> entries) {
  ArchivePreviewCatalog catalog;
  catalog.hasEncryptedHeaders = entries.empty();
  catalog.entries = std::move(entries);
  catalog.hasEncryptedEntries = true;
  return catalog;
}

// Lets libarchive's block reads see the deadline and the caller's stop. A
// compressed entry is skipped by decompressing it, so one small file can
// hold a single header step for minutes; asked before every block, the walk
// ends on time anyway.
class ReadInterruption {
 public:
  ReadInterruption(const platform::Deadline& deadline, std::stop_token stop)
      : deadline_(&deadline), stop_(std::move(stop)) {}

  static int32_t check(void* context) {
    auto* self = static_cast<ReadInterruption*>(context);
    if (self->stop_.stop_requested())
      self->cause_ = Cause::cancelled;
    else if (self->deadline_->hasPassed())
      self->cause_ = Cause::timedOut;
    return self->cause_ == Cause::none ? 0 : 1;
  }

  // After a failed read: throws what interrupted it, if anything did.
  void rethrowCause() const {
    if (cause_ == Cause::cancelled) throw platform::CancellationError();
    if (cause_ == Cause::timedOut) throw ArchivePreviewError::timedOut();
  }

 private:
  enum class Cause { none, cancelled, timedOut };
  const platform::Deadline* deadline_;
  std::stop_token stop_;
  Cause cause_ = Cause::none;
};

struct ShimEntry {
  const char* path = nullptr;
  int64_t size = 0;
  int32_t sizeIsSet = 0;
  int32_t isDirectory = 0;
  int64_t mtime = 0;
  int32_t mtimeIsSet = 0;
  int32_t isEncrypted = 0;
};

}  // namespace

InProcessArchivePreviewReader::InProcessArchivePreviewReader(ArchivePreviewLimits limits,
                                                             const platform::MonotonicClock& clock)
    : limits(limits), clock_(&clock) {}

bool InProcessArchivePreviewReader::supports(std::string_view filePath) {
  const ArchiveFormatRow* format = ArchiveCatalog::formatOf(filePath);
  return format != nullptr && format->previewedInProcess;
}

std::string InProcessArchivePreviewReader::sanitizePreviewPath(std::string_view name) {
  return previewtext::sanitizedName(name, maximumNameCharacters);
}

bool InProcessArchivePreviewReader::isEncryptionFailure(std::string_view message) {
  if (message.empty()) return false;
  const std::string lowered = platform::text::lowercased(message);
  return std::any_of(encryptionFailureFragments.begin(), encryptionFailureFragments.end(),
                     [&](std::string_view fragment) { return lowered.find(fragment) != std::string::npos; });
}

std::optional<std::int64_t> InProcessArchivePreviewReader::gzipTrailerSize(int fd) {
  std::optional<std::int64_t> size;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  unsigned char trailer[4];
  if (end >= 4 && ::pread(fd, trailer, sizeof trailer, end - 4) == 4)
    size = static_cast<std::int64_t>(trailer[0] | trailer[1] << 8 | trailer[2] << 16 | std::uint32_t{trailer[3]} << 24);
  ::lseek(fd, 0, SEEK_SET);
  return size;
}

ArchivePreviewCatalog InProcessArchivePreviewReader::read(const std::string& archivePath, std::stop_token stop) const {
  // Declared in reverse order of release: the shim goes first, then the
  // file, then the security scope.
  const platform::SecurityScopedAccess access(archivePath);
  // Opened without blocking, so that a FIFO or a device named like an archive
  // cannot stall the preview before its deadline is ever looked at.
  const auto file = platform::FileDescriptor::openRegularFile(archivePath);

  // A gzip stream is opened with its raw form allowed; a plain gzip file
  // (not a tar shorthand) lists as the one file it holds.
  const ArchiveFormatRow* format = ArchiveCatalog::formatOf(archivePath);
  const bool isPlainGzipName = format != nullptr && format->format == ArchiveFormat::gzip;
  const bool isGzipFamily = format != nullptr && format->stream == ArchiveStream::gzip;
  const std::optional<std::int64_t> trailerSize = isPlainGzipName ? gzipTrailerSize(file.get()) : std::nullopt;

  // libarchive settles its name conversions when it opens, so the locale
  // must already be in place.
  const ThreadUTF8Locale utf8;
  // The time limit starts before opening: bidding and reading a 7z header
  // decompress data too.
  const platform::Deadline deadline(*clock_, std::chrono::seconds(limits.timeoutSeconds));
  ReadInterruption interruption(deadline, stop);
  const ShimReader shim(orvane_archive_reader_open_fd_interruptible(file.get(), isGzipFamily ? 1 : 0,
                                                                     &ReadInterruption::check, &interruption));
  orvane_archive_reader* reader = shim.get();
  if (reader == nullptr) throw ArchivePreviewError::unreadableArchive({});
  if (orvane_archive_reader_open_status(reader) < statusWarning) {
    interruption.rethrowCause();
    throw ArchivePreviewError::unreadableArchive(errorMessage(reader));
  }
  if (isGzipFamily && orvane_archive_reader_uses_gzip_filter(reader) != 1)
    throw ArchivePreviewError::unreadableArchive(notGzipText);

  ArchivePreviewCatalog catalog;
  catalog.entries.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(limits.maximumEntries, 0, maximumReservedEntries)));
  std::int64_t nameBytes = 0;
  bool seenEncrypted = false;
  platform::checkCancellation(stop);

  for (;;) {
    if (deadline.hasPassed()) throw ArchivePreviewError::timedOut();
    ShimEntry facts;
    const int32_t status = orvane_archive_reader_next(reader, &facts.path, &facts.size, &facts.sizeIsSet,
                                                      &facts.isDirectory, &facts.mtime, &facts.mtimeIsSet,
                                                      &facts.isEncrypted);
    if (status == statusEndOfArchive) break;
    if (status < statusWarning) {
      interruption.rethrowCause();
      std::string message = errorMessage(reader);
      if (isEncryptionFailure(message) || (catalog.entries.empty() && hasEncryptedZIPDirectory(file.get())))
        return encryptedCatalog(std::move(catalog.entries));
      throw ArchivePreviewError::unreadableArchive(std::move(message));
    }
    if (facts.path == nullptr) {
      platform::checkCancellation(stop);
      continue;
    }

    const bool isRaw = isPlainGzipName && orvane_archive_reader_is_raw_format(reader) == 1;
    const std::string name = sanitizePreviewPath(
        isRaw ? platform::path::deletingExtension(platform::path::lastComponent(archivePath))
              : withoutDotSteps(facts.path));
    if (name.empty()) {
      platform::checkCancellation(stop);
      continue;
    }

    const std::int64_t newNameBytes = nameBytes + static_cast<std::int64_t>(name.size()) + 1;
    if (static_cast<std::int64_t>(catalog.entries.size()) >= limits.maximumEntries ||
        newNameBytes > limits.maximumOutputBytes) {
      catalog.isTruncated = true;
      break;
    }
    nameBytes = newNameBytes;

    ArchivePreviewEntry entry;
    entry.path = name;
    entry.isDirectory = facts.isDirectory != 0 || name.back() == '/';
    if (facts.sizeIsSet != 0 && facts.size >= 0)
      entry.uncompressedSize = facts.size;
    else if (isRaw)
      entry.uncompressedSize = trailerSize;
    if (facts.mtimeIsSet != 0) entry.modifiedAt = internetDateTime(facts.mtime);
    entry.isEncrypted = facts.isEncrypted != 0;
    seenEncrypted = seenEncrypted || entry.isEncrypted;
    catalog.entries.push_back(std::move(entry));
    platform::checkCancellation(stop);
  }

  if (catalog.entries.empty() && hasEncryptedZIPDirectory(file.get())) return encryptedCatalog({});
  catalog.hasEncryptedEntries = seenEncrypted || orvane_archive_reader_has_encrypted_entries(reader) == 1;
  return catalog;
}

}  // namespace orvane
