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
#include <string>
#include <string_view>

#include "Platform/Date.hpp"
#include "Platform/Error.hpp"
#include "Platform/FileOperations.hpp"
#include "Platform/RawValue.hpp"
#include "RequestMailbox/IPCRequest.hpp"

namespace orvane {

class RequestQueue {
 public:
  // Age after which receipts and failed files are pruned, in seconds.
  static constexpr double artifactRetention = 86'400;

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

  // Enqueues the request. Throws the file system's error (platform::FileError),
  // EEXIST when this very request is already queued.
  void send(const IPCRequest& request) const;

  // Drains the queue once, with `relativeTo` as the reference for freshness
  // and pruning. Throws QueueError or platform::FileError when the queue
  // cannot be drained safely; a handler's failure is never passed on.
  DrainReport processPending(platform::Date relativeTo, const Handler& handler) const;

  // "<microseconds since 1970, 20 digits>-<id in lower case>.json".
  static std::string finalFileName(const IPCRequest& request);

 private:
  std::string folder(std::string_view name) const;
  void createFolders() const;
  std::vector<std::string> listRequests(const std::string& folder) const;
  DrainReport drain(platform::Date relativeTo, const Handler& handler) const;
  void recover() const;
  void prune(platform::Date cutoff) const;
  void setAside(const std::string& claimed, const std::string& name, FailureReason reason) const;

  std::string rootDirectory_;
  const platform::FileOperations* files_;
};

template <>
struct RawValueTable<RequestQueue::FailureReason> {
  static constexpr std::array<std::string_view, 4> names{"corrupt", "stale", "unsupportedSchema", "handlerFailed"};
};

}  // namespace orvane
