#pragma once
// A folder-based, crash-safe queue of requests. Senders in any process add
// one JSON file each, visible under its final time-ordered name in one
// rename. A drain claims each file by moving it to "Processing", decodes and
// validates it, runs the handler once, keeps a receipt per request against
// duplicates, sets failures aside in "Failed" under names that tell why, and
// prunes old receipts and failures. Drains are serialized within a process
// by a lock and across processes by the lock file ".drain.lock".
#include <array>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Platform/Core/Date.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Core/RawValue.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "RequestMailbox/IPCRequest.hpp"

namespace orvane {

class RequestQueue {
 public:
  // Age after which receipts, failed files and hidden leftovers (a killed
  // sender's temporary file, a side file of a receipt) are pruned, in seconds.
  static constexpr double artifactRetention = 86'400;

  // The largest request file sent or read. A request is a few hundred bytes;
  // even a selection of tens of thousands of paths stays below this, and a
  // larger file is set aside unread.
  static constexpr std::size_t maximumRequestSize = 8 * 1024 * 1024;

  struct DrainReport {
    std::int64_t processed = 0;   // handled and completed
    std::int64_t duplicates = 0;  // a receipt already existed
    std::int64_t failed = 0;      // set aside in "Failed"
    bool operator==(const DrainReport&) const = default;
  };

  // Why a file was set aside; its name string is part of the failed name.
  enum class FailureReason { corrupt, stale, unsupportedSchema, handlerFailed };

  class QueueError : public Error {
   public:
    enum class Kind { drainLockUnavailable, rootUnavailable };
    static QueueError drainLockUnavailable(std::int32_t code);
    static QueueError rootUnavailable();

    Kind kind() const noexcept { return kind_; }
    // The failing call's errno, for drainLockUnavailable.
    std::int32_t code() const noexcept { return code_; }
    bool operator==(const QueueError& other) const { return kind_ == other.kind_ && code_ == other.code_; }

   private:
    QueueError(Kind kind, std::int32_t code, std::string message);
    Kind kind_;
    std::int32_t code_;
  };

  // Runs on the draining thread with both drain locks held; a request is
  // refused by throwing.
  using Handler = std::function<void(const IPCRequest&)>;

  explicit RequestQueue(std::string rootDirectory,
                        const platform::FileOperations& files = platform::FileOperations::standard());

  const std::string& rootDirectory() const { return rootDirectory_; }

  // Enqueues the request, flushed to disk with its final name. Throws the
  // file system's error (platform::FileError): EEXIST when this very request
  // is already queued, tooLarge over maximumRequestSize.
  void send(const IPCRequest& request) const;

  // Drains the queue once, with `relativeTo` as the reference for freshness
  // and pruning. Throws QueueError or platform::FileError when the queue
  // cannot be drained safely; a handler's failure is never passed on. One
  // entry never blocks the others: one that cannot be claimed or filed under
  // its own name is set aside under a short name of ours (or, failing that,
  // left where it is) and counted as failed.
  DrainReport processPending(platform::Date relativeTo, const Handler& handler) const;
  // The same, given up within a fraction of a second once `stop` is
  // requested: while waiting for the locks (QueueError drainLockUnavailable
  // with EINTR), or between two requests (the report so far; the rest stay
  // queued).
  DrainReport processPending(platform::Date relativeTo, const Handler& handler, std::stop_token stop) const;

  // "<microseconds since 1970, 20 digits>-<id in lower case>.json".
  static std::string finalFileName(const IPCRequest& request);

 private:
  std::string folder(std::string_view name) const;
  void createFolders() const;
  std::vector<std::string> listRequests(const std::string& folder) const;
  DrainReport drain(platform::Date relativeTo, const Handler& handler, std::stop_token stop) const;
  void recover(DrainReport& report) const;
  void prune(platform::Date cutoff) const;
  // Moves `entry` into "Failed"; false when no name would take it.
  bool setAside(const std::string& entry, const std::string& name, FailureReason reason) const;

  std::string rootDirectory_;
  const platform::FileOperations* files_;
};

template <>
struct RawValueTable<RequestQueue::FailureReason> {
  static constexpr std::array<std::string_view, 4> names{"corrupt", "stale", "unsupportedSchema", "handlerFailed"};
};

}  // namespace orvane
