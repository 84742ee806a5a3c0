#include "RequestMailbox/RequestQueue.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/Uuid.hpp"
#include "Platform/Files/LockFile.hpp"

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
// How often a drain that can be stopped looks again for a lock another
// drain holds.
constexpr auto lockRetryInterval = std::chrono::milliseconds(50);

// Every drain of the process, whatever its root, goes through this lock.
std::timed_mutex& processDrainLock() {
  static std::timed_mutex lock;
  return lock;
}

// The process lock, waited for as long as needed, or until `stop`.
class ProcessDrainLock {
 public:
  explicit ProcessDrainLock(std::stop_token stop) {
    if (!stop.stop_possible()) {
      processDrainLock().lock();
      return;
    }
    while (!processDrainLock().try_lock_for(lockRetryInterval))
      if (stop.stop_requested()) throw RequestQueue::QueueError::drainLockUnavailable(EINTR);
  }
  ~ProcessDrainLock() { processDrainLock().unlock(); }
  ProcessDrainLock(const ProcessDrainLock&) = delete;
  ProcessDrainLock& operator=(const ProcessDrainLock&) = delete;
};

// The exclusive lock on the root's lock file, for one drain; a stop ends
// the wait as an interrupted call.
platform::LockFile drainFileLock(const std::string& path, std::stop_token stop) {
  try {
    return platform::LockFile::exclusive(path, stop);
  } catch (const platform::FileError& error) {
    throw RequestQueue::QueueError::drainLockUnavailable(error.code());
  }
}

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
  // A drain sets larger files aside unread; refuse to send one.
  if (bytes.size() > maximumRequestSize) throw FileError(FileError::Kind::tooLarge, 0, "send", finalPath);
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
  // The rename itself lives in the folder: flushed too, a request that was
  // sent cannot come back after a power cut under its hidden name only. The
  // request is queued by now, so a failed flush is no reason to report a
  // failure that would make the sender send it again.
  try {
    files_->synchronizeDirectory(requests);
  } catch (const FileError&) {
  }
}

std::vector<std::string> RequestQueue::listRequests(const std::string& directory) const {
  std::vector<std::string> names = files_->contentsOfDirectory(directory);
  std::erase_if(names, [](const std::string& name) { return path::extension(name) != requestExtension; });
  std::ranges::sort(names);
  return names;
}

RequestQueue::DrainReport RequestQueue::processPending(platform::Date relativeTo, const Handler& handler) const {
  return processPending(relativeTo, handler, std::stop_token());
}

RequestQueue::DrainReport RequestQueue::processPending(platform::Date relativeTo, const Handler& handler,
                                                       std::stop_token stop) const {
  createFolders();
  ProcessDrainLock processLock(stop);
  const auto fileLock = drainFileLock(path::appendingComponent(rootDirectory_, lockFileName), stop);
  return drain(relativeTo, handler, stop);
}

void RequestQueue::recover(DrainReport& report) const {
  const std::string processing = folder(processingFolder);
  const std::string requests = folder(requestsFolder);
  for (const auto& name : listRequests(processing)) {
    const std::string claimed = path::appendingComponent(processing, name);
    std::string destination = path::appendingComponent(requests, name);
    if (files_->itemExists(destination))
      destination = path::appendingComponent(
          requests, stem(name) + std::string(recoveredInfix) + platform::Uuid::random().lowercaseString() + "." +
                        std::string(requestExtension));
    try {
      files_->moveItem(claimed, destination);
    } catch (const FileError& error) {
      if (isVanished(error)) continue;
      // One entry that cannot go back (a name too long for its recovered
      // form, a folder we may not move) must not stop every drain.
      setAside(claimed, name, FailureReason::corrupt);
      ++report.failed;
    }
  }
}

void RequestQueue::prune(platform::Date cutoff) const {
  const auto removeIfOld = [&](const std::string& entryPath) {
    const auto modified = files_->modificationDate(entryPath);
    if (!modified || !(*modified < cutoff)) return;
    try {
      files_->removeItem(entryPath);
    } catch (const FileError&) {
    }
  };
  for (const auto name : {failedFolder, completedFolder}) {
    const std::string directory = folder(name);
    for (const auto& entry : files_->contentsOfDirectory(directory)) removeIfOld(path::appendingComponent(directory, entry));
  }
  // What a killed sender or receipt writer left behind under a hidden name.
  const std::pair<std::string_view, std::string_view> leftovers[] = {
      {requestsFolder, temporaryPrefix},
      {completedFolder, platform::FileOperations::sideFilePrefix},
      {failedFolder, platform::FileOperations::sideFilePrefix},
  };
  for (const auto& [name, prefix] : leftovers) files_->removeHiddenLeftovers(folder(name), prefix, cutoff);
}

bool RequestQueue::setAside(const std::string& entry, const std::string& name, FailureReason reason) const {
  const std::string failed = folder(failedFolder);
  const std::string reasonName(rawValue(reason));
  const std::string extension = '.' + std::string(requestExtension);
  const std::string base = stem(name) + "." + reasonName;
  const auto tryMove = [&](const std::string& to) {
    try {
      files_->moveItem(entry, path::appendingComponent(failed, to));
      return std::optional<FileError>();
    } catch (const FileError& error) {
      return std::optional<FileError>(error);
    }
  };
  auto error = tryMove(base + extension);
  if (error && isTaken(*error)) error = tryMove(base + "-" + platform::Uuid::random().lowercaseString() + extension);
  // A name that cannot be filed under its own (too long, say): under a
  // short one of ours, which still tells the reason.
  if (error && !isVanished(*error))
    error = tryMove(platform::Uuid::random().lowercaseString() + "." + reasonName + extension);
  return !error;
}

RequestQueue::DrainReport RequestQueue::drain(platform::Date relativeTo, const Handler& handler,
                                              std::stop_token stop) const {
  DrainReport report;
  recover(report);
  prune(relativeTo.adding(-artifactRetention));

  const std::string requests = folder(requestsFolder);
  const std::string processing = folder(processingFolder);
  const std::string completed = folder(completedFolder);
  const auto setAsideFailed = [&](const std::string& entry, const std::string& name, FailureReason reason) {
    // Not even a short name works: the entry stays where it is, counted, and
    // the drain goes on with the others.
    setAside(entry, name, reason);
    ++report.failed;
  };
  for (const auto& name : listRequests(requests)) {
    // Stopped: the rest stay queued for the next drain.
    if (stop.stop_requested()) break;
    const std::string queued = path::appendingComponent(requests, name);
    const std::string claimed = path::appendingComponent(processing, name);
    try {
      files_->moveItem(queued, claimed);
    } catch (const FileError& error) {
      if (isVanished(error)) continue;  // another drain took it
      setAsideFailed(queued, name, FailureReason::corrupt);
      continue;
    }

    std::optional<IPCRequest> request;
    try {
      // Only a regular file is read, and only one of a request's size: a
      // link, folder, FIFO or huge file is set aside unread.
      request = IPCRequest::decode(files_->readRegularFile(claimed, maximumRequestSize));
    } catch (const FileError&) {
    } catch (const platform::json::DecodingError&) {
    } catch (const std::bad_alloc&) {
    }
    if (!request) {
      setAsideFailed(claimed, name, FailureReason::corrupt);
      continue;
    }
    if (request->schemaVersion() > IPCRequest::currentSchemaVersion) {
      setAsideFailed(claimed, name, FailureReason::unsupportedSchema);
      continue;
    }
    if (!request->isFresh(relativeTo)) {
      setAsideFailed(claimed, name, FailureReason::stale);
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
      setAsideFailed(claimed, name, FailureReason::handlerFailed);
    }
  }
  return report;
}

}  // namespace orvane
