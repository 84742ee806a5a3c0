#include "RequestMailbox/RequestQueue.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Platform/Path.hpp"
#include "Platform/Uuid.hpp"

namespace orvane {
namespace {

namespace path = platform::path;
using platform::FileError;

constexpr std::string_view requestsFolder = "Requests";
constexpr std::string_view processingFolder = "Processing";
constexpr std::string_view failedFolder = "Failed";
constexpr std::string_view completedFolder = "Completed";
constexpr std::string_view lockFileName = ".drain.lock";
constexpr std::string_view requestExtension = "json";
constexpr std::string_view temporaryPrefix = ".pending-";
constexpr std::string_view recoveredInfix = "-recovered-";
constexpr std::string_view receiptExtension = ".receipt";
// Requests are a few kilobytes; a file far beyond that is not one of ours.
constexpr std::size_t maximumRequestSize = 64 * 1024 * 1024;

// Every drain of the process, whatever its root, goes through this lock.
std::mutex& processDrainLock() {
  static std::mutex lock;
  return lock;
}

// The exclusive record lock on the root's lock file, for one drain.
class DrainFileLock {
 public:
  explicit DrainFileLock(const std::string& path) {
    // Owner-only, and never through a link someone planted in our place.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) throw RequestQueue::QueueError::drainLockUnavailable(errno);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    // A signal may interrupt the wait; that is no reason to give up the drain.
    while (::fcntl(fd_, F_SETLKW, &whole) != 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd_);
      throw RequestQueue::QueueError::drainLockUnavailable(code);
    }
  }
  ~DrainFileLock() {
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    ::fcntl(fd_, F_SETLK, &whole);
    ::close(fd_);
  }
  DrainFileLock(const DrainFileLock&) = delete;
  DrainFileLock& operator=(const DrainFileLock&) = delete;

 private:
  int fd_ = -1;
};

// Whole microseconds since 1970, cut to what the name's unsigned 64-bit
// field holds: before 1970 (or NaN) is 0, the far future is the maximum.
std::uint64_t microsecondsSince1970(platform::Date date) {
  const double microseconds = std::floor(date.unixTime() * 1e6);
  if (!(microseconds > 0)) return 0;
  if (microseconds >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(microseconds);
}

// Seconds since 1970 in the shortest plain decimal that reads back the same,
// always with a fractional part.
std::string receiptText(platform::Date date) {
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, date.unixTime(), std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (text.find('.') == std::string::npos && std::isfinite(date.unixTime())) text += ".0";
  return text;
}

std::string stem(std::string_view name) { return path::deletingExtension(name); }

bool isVanished(const FileError& error) {
  return error.kind() == FileError::Kind::systemCall && error.code() == ENOENT;
}

bool isTaken(const FileError& error) {
  return error.kind() == FileError::Kind::systemCall && error.code() == EEXIST;
}

}  // namespace

RequestQueue::QueueError::QueueError(Kind kind, std::int32_t code, std::string message)
    : Error(std::move(message)), kind_(kind), code_(code) {}

RequestQueue::QueueError RequestQueue::QueueError::drainLockUnavailable(std::int32_t code) {
  return QueueError(Kind::drainLockUnavailable, code,
                    std::string("the drain lock is unavailable: ") + std::strerror(code));
}

RequestQueue::QueueError RequestQueue::QueueError::rootUnavailable() {
  return QueueError(Kind::rootUnavailable, 0, "the queue's root folder is unavailable");
}

RequestQueue::RequestQueue(std::string rootDirectory, const platform::FileOperations& files)
    : rootDirectory_(std::move(rootDirectory)), files_(&files) {}

std::string RequestQueue::folder(std::string_view name) const {
  return path::appendingComponent(rootDirectory_, name);
}

void RequestQueue::createFolders() const {
  for (const auto name : {requestsFolder, processingFolder, failedFolder, completedFolder})
    files_->createDirectory(folder(name));
}

std::string RequestQueue::finalFileName(const IPCRequest& request) {
  char time[21];
  std::snprintf(time, sizeof time, "%020llu",
                static_cast<unsigned long long>(microsecondsSince1970(request.timestamp())));
  return std::string(time) + "-" + request.id().lowercaseString() + "." + std::string(requestExtension);
}

void RequestQueue::send(const IPCRequest& request) const {
  createFolders();
  const std::string bytes = request.encoded();
  const std::string requests = folder(requestsFolder);
  const std::string finalPath = path::appendingComponent(requests, finalFileName(request));
  const std::string temporaryPath =
      path::appendingComponent(requests, std::string(temporaryPrefix) + platform::Uuid::random().lowercaseString());
  // The hidden temporary name is ours alone and no drain lists it, so the
  // bytes go straight into it (flushed to disk) before the one rename that
  // makes the request visible whole.
  try {
    files_->writeNewFile(temporaryPath, bytes);
    files_->moveItem(temporaryPath, finalPath);
  } catch (...) {
    try {
      files_->removeItem(temporaryPath);
    } catch (const FileError&) {
    }
    throw;
  }
}

std::vector<std::string> RequestQueue::listRequests(const std::string& directory) const {
  std::vector<std::string> names = files_->contentsOfDirectory(directory);
  std::erase_if(names, [](const std::string& name) { return path::extension(name) != requestExtension; });
  std::ranges::sort(names);
  return names;
}

RequestQueue::DrainReport RequestQueue::processPending(platform::Date relativeTo, const Handler& handler) const {
  createFolders();
  std::lock_guard processLock(processDrainLock());
  DrainFileLock fileLock(path::appendingComponent(rootDirectory_, lockFileName));
  return drain(relativeTo, handler);
}

void RequestQueue::recover() const {
  const std::string processing = folder(processingFolder);
  const std::string requests = folder(requestsFolder);
  for (const auto& name : listRequests(processing)) {
    std::string destination = path::appendingComponent(requests, name);
    if (files_->itemExists(destination))
      destination = path::appendingComponent(
          requests, stem(name) + std::string(recoveredInfix) + platform::Uuid::random().lowercaseString() + "." +
                        std::string(requestExtension));
    files_->moveItem(path::appendingComponent(processing, name), destination);
  }
}

void RequestQueue::prune(platform::Date cutoff) const {
  for (const auto name : {failedFolder, completedFolder}) {
    const std::string directory = folder(name);
    for (const auto& entry : files_->contentsOfDirectory(directory)) {
      const std::string entryPath = path::appendingComponent(directory, entry);
      const auto modified = files_->modificationDate(entryPath);
      if (!modified || !(*modified < cutoff)) continue;
      try {
        files_->removeItem(entryPath);
      } catch (const FileError&) {
      }
    }
  }
}

void RequestQueue::setAside(const std::string& claimed, const std::string& name, FailureReason reason) const {
  const std::string failed = folder(failedFolder);
  const std::string base = stem(name) + "." + std::string(rawValue(reason));
  try {
    files_->moveItem(claimed, path::appendingComponent(failed, base + "." + std::string(requestExtension)));
  } catch (const FileError& error) {
    if (!isTaken(error)) throw;
    files_->moveItem(claimed, path::appendingComponent(failed, base + "-" + platform::Uuid::random().lowercaseString() +
                                                                   "." + std::string(requestExtension)));
  }
}

RequestQueue::DrainReport RequestQueue::drain(platform::Date relativeTo, const Handler& handler) const {
  recover();
  prune(relativeTo.adding(-artifactRetention));

  const std::string requests = folder(requestsFolder);
  const std::string processing = folder(processingFolder);
  const std::string completed = folder(completedFolder);
  DrainReport report;
  for (const auto& name : listRequests(requests)) {
    const std::string claimed = path::appendingComponent(processing, name);
    try {
      files_->moveItem(path::appendingComponent(requests, name), claimed);
    } catch (const FileError& error) {
      if (isVanished(error)) continue;  // another drain took it
      throw;
    }

    std::optional<IPCRequest> request;
    try {
      // Only a regular file is read: a link, folder or FIFO is set aside unread.
      request = IPCRequest::decode(files_->readRegularFile(claimed, maximumRequestSize));
    } catch (const FileError&) {
    } catch (const platform::json::DecodingError&) {
    }
    if (!request) {
      setAside(claimed, name, FailureReason::corrupt);
      ++report.failed;
      continue;
    }
    if (request->schemaVersion() > IPCRequest::currentSchemaVersion) {
      setAside(claimed, name, FailureReason::unsupportedSchema);
      ++report.failed;
      continue;
    }
    if (!request->isFresh(relativeTo)) {
      setAside(claimed, name, FailureReason::stale);
      ++report.failed;
      continue;
    }
    const std::string receipt =
        path::appendingComponent(completed, request->id().lowercaseString() + std::string(receiptExtension));
    if (files_->itemExists(receipt)) {
      files_->removeItem(claimed);
      ++report.duplicates;
      continue;
    }
    try {
      handler(*request);
      // Only the receipt's existence counts, and a power cut that loses it
      // just lets the request be handled once more, as any crash may; so it
      // is not flushed to disk.
      files_->writeAtomically(receipt, receiptText(relativeTo), /*durable=*/false);
      files_->removeItem(claimed);
      ++report.processed;
    } catch (...) {
      setAside(claimed, name, FailureReason::handlerFailed);
      ++report.failed;
    }
  }
  return report;
}

}  // namespace orvane
