#pragma once
// What the upload list shows and keeps: the summary of the active uploads,
// the pure list operations on the job history, and the store that keeps the
// history as one JSON file of at most 100 jobs.
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Core/FileURL.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "RemoteConnections/RemoteUploadJob.hpp"

namespace orvane {

struct RemoteUploadActivity {
  std::int64_t running = 0;  // active jobs, queued ones included
  double fraction = 0;       // of their bytes sent, 0 to 1

  bool operator==(const RemoteUploadActivity&) const = default;

  // fraction × 100 rounded half away from zero. A fraction outside 0 to 1
  // counts as the nearer end and one that is not a number as 0, so the
  // result is always a whole percentage.
  int percentage() const;

  // Absent when no job is active. Byte sums saturate instead of overflowing.
  static std::optional<RemoteUploadActivity> summarising(const std::vector<RemoteUploadJob>& jobs);
};

namespace RemoteUploadHistory {

// The jobs without the finished one with this id; an active job stays.
std::vector<RemoteUploadJob> removing(const platform::Uuid& id, const std::vector<RemoteUploadJob>& jobs);
// The active jobs, in order.
std::vector<RemoteUploadJob> clearingFinished(const std::vector<RemoteUploadJob>& jobs);
// At least one job is finished.
bool hasFinished(const std::vector<RemoteUploadJob>& jobs);

}  // namespace RemoteUploadHistory

// The history file: one JSON array of jobs, replaced whole on every save.
// One store serializes its own loads and saves; two stores or processes on
// one file meet only through the atomic replacement.
class RemoteUploadHistoryStore {
 public:
  static constexpr std::size_t maximumJobs = 100;
  // A history file larger than this is not read (a full one is far smaller).
  static constexpr std::size_t readLimit = 64 * 1024 * 1024;
  // Where a history file that could not be decoded is kept, beside it: its
  // name plus the suffix, or for later ones plus the suffix, a space and
  // 2, 3, ... up to maximumUnreadableCopies.
  static constexpr std::string_view unreadableCopySuffix = ".unreadable";
  static constexpr std::size_t maximumUnreadableCopies = 10;

  explicit RemoteUploadHistoryStore(platform::FileURL url,
                                    const platform::FileOperations& files = platform::FileOperations::standard());
  RemoteUploadHistoryStore(const RemoteUploadHistoryStore&) = delete;
  RemoteUploadHistoryStore& operator=(const RemoteUploadHistoryStore&) = delete;

  const platform::FileURL& url() const noexcept { return url_; }

  // The stored jobs in file order (all of them, even past 100); empty when
  // the file is missing or unreadable. A file that is there but does not
  // decode (or is over readLimit) also gives an empty history, and is first
  // moved aside under the first free name of its unreadable copies, so that
  // the next save does not destroy what it held; when all are taken, the
  // copy last written longest ago gives way.
  std::vector<RemoteUploadJob> load();

  // Writes the first 100 jobs atomically, creating the folder first. Throws
  // the file system's FileError or remotejson::EncodingError (a date that is
  // not finite); the old file then stays as it was.
  void save(const std::vector<RemoteUploadJob>& jobs);

 private:
  void setAsideUnreadable() const;

  platform::FileURL url_;
  const platform::FileOperations& files_;
  std::mutex lock_;  // not recursive: load and save never call each other
};

}  // namespace orvane
