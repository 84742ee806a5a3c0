/*
 * Sums the active uploads into one overall fraction, filters job lists, and keeps the job list in
 * a JSON file. The filters return new lists and touch no file, so a change reaches the disk only
 * when the caller passes the result to save. Load and save hold the same lock from start to end.
 * Load hands a file it cannot decode to setAsideUnreadable, still under that lock, before it
 * returns an empty history.
 */
#include "RemoteConnections/RemoteUploadHistory.hpp"

#include <algorithm>
#include <cmath>
#include <cerrno>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/SaturatingArithmetic.hpp"

namespace orvane {

namespace json = platform::json;

int RemoteUploadActivity::percentage() const {
  // Negated because comparisons with a NaN are false: it ends here and never reaches the cast to
  // int, which is undefined for it. A fraction just below 1 can still show as 100, as 0.996 does.
  if (!(fraction > 0)) return 0;  // also a NaN
  if (fraction >= 1) return 100;
  return static_cast<int>(std::round(fraction * 100));
}

std::optional<RemoteUploadActivity> RemoteUploadActivity::summarising(const std::vector<RemoteUploadJob>& jobs) {
  std::int64_t running = 0, total = 0, done = 0;
  for (const auto& job : jobs) {
    if (!isActive(job.state)) continue;
    ++running;
    total = platform::saturatingAdd(total, job.totalBytes);
    done = platform::saturatingAdd(done, job.completedBytes);
  }
  if (running == 0) return std::nullopt;
  // A total of 0 gives 0 instead of a division by zero. Jobs at 50 of 100 and 0 of 300 bytes give
  // 50 / 400 = 0.125, which percentage() rounds from 12.5 to 13.
  double fraction = total <= 0 ? 0 : static_cast<double>(done) / static_cast<double>(total);
  fraction = std::clamp(fraction, 0.0, 1.0);
  return RemoteUploadActivity{running, fraction};
}

namespace RemoteUploadHistory {

std::vector<RemoteUploadJob> removing(const platform::Uuid& id, const std::vector<RemoteUploadJob>& jobs) {
  std::vector<RemoteUploadJob> kept;
  for (const auto& job : jobs)
    if (job.id != id || isActive(job.state)) kept.push_back(job);
  return kept;
}

std::vector<RemoteUploadJob> clearingFinished(const std::vector<RemoteUploadJob>& jobs) {
  std::vector<RemoteUploadJob> active;
  for (const auto& job : jobs)
    if (isActive(job.state)) active.push_back(job);
  return active;
}

bool hasFinished(const std::vector<RemoteUploadJob>& jobs) {
  return std::any_of(jobs.begin(), jobs.end(), [](const RemoteUploadJob& job) { return !isActive(job.state); });
}

}  // namespace RemoteUploadHistory

RemoteUploadHistoryStore::RemoteUploadHistoryStore(platform::FileURL url, const platform::FileOperations& files)
    : url_(std::move(url)), files_(files) {}

std::vector<RemoteUploadJob> RemoteUploadHistoryStore::load() {
  std::lock_guard guard(lock_);
  std::optional<std::string> data;
  try {
    data = files_.readRegularFile(url_.path, readLimit);
  } catch (const platform::FileError& e) {
    // A file over the limit falls through with `data` still empty and is moved aside like one that
    // does not decode. For other kinds the file stays in place.
    if (e.kind() != platform::FileError::Kind::tooLarge) return {};  // missing or unreadable
  }
  if (data) {
    try {
      const auto array = json::parse(*data);
      if (!array.is_array()) throw json::DecodingError(json::DecodingError::Kind::typeMismatch, "not an array");
      std::vector<RemoteUploadJob> jobs;
      jobs.reserve(array.size());
      // One element that throws a decoding error gives up the whole array; the jobs read before it
      // are discarded too.
      for (const auto& element : array) jobs.push_back(RemoteUploadJob::fromJSON(element));
      return jobs;
    } catch (const json::DecodingError&) {
    }
  }
  setAsideUnreadable();
  return {};
}

void RemoteUploadHistoryStore::setAsideUnreadable() const {
  // Kept aside rather than lost to the next save, never over an earlier
  // copy. Should the move fail the file stays where it is; the history is
  // empty either way.
  const std::string first = url_.path + std::string(unreadableCopySuffix);
  std::vector<std::string> copies;
  for (std::size_t number = 1; number <= maximumUnreadableCopies; ++number) {
    copies.push_back(number == 1 ? first : first + " " + std::to_string(number));
    try {
      files_.moveItem(url_.path, copies.back());
      return;
    } catch (const platform::FileError& e) {
      // Only a name already in use leads on to the next number. After another failure the loop
      // stops and the file keeps its name.
      if (e.kind() != platform::FileError::Kind::systemCall || e.code() != EEXIST) return;
    }
  }
  // Every name is taken: the copy whose history was written longest ago
  // gives way, so that the copies stay bounded and the newest is kept.
  const auto age = [this](const std::string& copy) { return files_.modificationDate(copy).value_or(platform::Date{}); };
  // A copy without a modification date counts as the default date. Among equal dates the first in
  // the list is chosen, which is the lowest number.
  const auto oldest = std::ranges::min_element(copies, {}, age);
  try {
    // The name has to be freed first, since a move onto an existing file fails with EEXIST. If the
    // removal throws, the move is skipped.
    files_.removeItem(*oldest);
    files_.moveItem(url_.path, *oldest);
  } catch (const platform::FileError&) {
  }
}

void RemoteUploadHistoryStore::save(const std::vector<RemoteUploadJob>& jobs) {
  std::lock_guard guard(lock_);
  files_.createDirectory(platform::path::deletingLastComponent(url_.path));
  json::Json array = json::Json::array();
  // The caller's order decides what is kept: of 130 jobs, the last 30 are not written.
  const std::size_t count = std::min(jobs.size(), maximumJobs);
  for (std::size_t i = 0; i < count; ++i) array.push_back(jobs[i].toJSON());
  files_.writeAtomically(url_.path, json::encode(array));
}

}  // namespace orvane
