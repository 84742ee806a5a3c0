/*
 * Makes threads of this process take turns at overlapping paths, using one list of held claims
 * behind a mutex. A coordinated call standardizes its URL's path, waits until no other thread's
 * claim conflicts, adds its own, runs the block with the mutex free and then takes the claim out.
 * What the block throws comes back as a value. The cloud queries here yield empty values, so with
 * the standard coordination a download request ends before anything is asked for.
 */
#include "Platform/Files/FileAccessCoordinator.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "Platform/Files/FileOperations.hpp"  // FileError

namespace orvane::platform {
namespace {

// The claims of every coordinated access running in this process.
class ClaimTable {
 public:
  struct Claim {
    std::string path;
    bool writing;
    std::thread::id owner;
  };
  using Handle = std::list<Claim>::iterator;

  static ClaimTable& shared() {
    static ClaimTable table;
    return table;
  }

  // A waiting claim is not in the list yet, so it holds nobody back. The test and the insertion
  // share one lock, so two threads cannot both get in with conflicting claims. A list iterator
  // stays valid while other claims come and go, which is what lets it serve as the handle.
  Handle acquire(std::string path, bool writing) {
    std::unique_lock lock(mutex_);
    Claim wanted{std::move(path), writing, std::this_thread::get_id()};
    changed_.wait(lock, [&] { return !conflictsWithHeldClaim(wanted); });
    return claims_.insert(claims_.end(), std::move(wanted));
  }

  void release(Handle handle) {
    {
      std::lock_guard lock(mutex_);
      claims_.erase(handle);
    }
    // Wakes every waiter, since the end of one writer may admit several readers; each tests its
    // own claim again.
    changed_.notify_all();
  }

 private:
  // One path is the other, or a folder above it.
  static bool overlaps(const std::string& a, const std::string& b) {
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    if (longer.compare(0, shorter.size(), shorter) != 0) return false;
    // A shared prefix is not enough: "/a/b" overlaps "/a/b/c" because '/' follows it, but not
    // "/a/bc". The root needs its own case, as the character after it already belongs to a name.
    return longer.size() == shorter.size() || shorter == "/" || longer[shorter.size()] == '/';
  }

  bool conflictsWithHeldClaim(const Claim& wanted) const {
    for (const Claim& held : claims_) {
      if (held.owner == wanted.owner || (!held.writing && !wanted.writing)) continue;
      if (overlaps(held.path, wanted.path)) return true;
    }
    return false;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Claim> claims_;
};

std::exception_ptr coordinate(const FileURL& url, bool writing, const FileCoordination::Block& block) {
  ClaimTable& table = ClaimTable::shared();
  const auto claim = table.acquire(url.standardized().path, writing);
  try {
    block(url);
  } catch (...) {
    // The claim must go on this path too, or other threads with conflicting claims would wait
    // forever.
    table.release(claim);
    return std::current_exception();
  }
  table.release(claim);
  return nullptr;
}

}  // namespace

FileAccessCoordinator::AccessError::AccessError(Kind kind) : Error("The file coordination did not run."), kind_(kind) {}

const FileCoordination& FileCoordination::standard() {
  static const FileCoordination coordination;
  return coordination;
}

FileCoordination::UbiquitousValues FileCoordination::ubiquitousValues(const FileURL& url) const {
  struct stat info {};
  if (::stat(url.path.c_str(), &info) != 0) throw FileError(FileError::Kind::systemCall, errno, "stat", url.path);
  return {};  // no cloud items here
}

void FileCoordination::startDownloadingUbiquitousItem(const FileURL& url) const {
  throw FileError(FileError::Kind::systemCall, ENOTSUP, "download", url.path);
}

std::exception_ptr FileCoordination::coordinateReading(const FileURL& url, FileReadingOptions, const Block& block) const {
  return coordinate(url, false, block);
}

std::exception_ptr FileCoordination::coordinateWriting(const FileURL& url, FileWritingOptions, const Block& block) const {
  return coordinate(url, true, block);
}

bool FileAccessCoordinator::requestUbiquitousDownloadIfNeeded(const FileURL& url) const {
  const FileCoordination::UbiquitousValues values = coordination_->ubiquitousValues(url);
  if (!values.isUbiquitousItem.value_or(false)) return false;
  if (values.downloadingStatus == ubiquitousItemDownloadingStatusCurrent) return false;
  coordination_->startDownloadingUbiquitousItem(url);
  return true;
}

std::optional<std::string> FileAccessCoordinator::ubiquitousItemDownloadingStatus(const FileURL& url) const {
  return coordination_->ubiquitousValues(url).downloadingStatus;
}

}  // namespace orvane::platform
