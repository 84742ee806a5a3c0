#include "Platform/Core/LargePages.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace orvane::platform::memory {
namespace {

constexpr std::uintptr_t largePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t smallPage = 4096;
constexpr std::size_t smallestPrepared = 64u << 10;
constexpr std::size_t smallestFillWindow = 16u << 10;
constexpr std::size_t largestFillWindow = 1u << 20;

std::size_t fillWindow(std::size_t bytes) { return std::clamp(bytes / 16, smallestFillWindow, largestFillWindow); }

// Reads a byte of every page in the range, so that the processor maps them
// for this process. The writer may be writing the same pages meanwhile: a
// read changes nothing, and the sanitizer's poisoning of the unused rest of
// an arena is no concern here.
__attribute__((no_sanitize("address"))) void touchPages(char* begin, char* end) {
  for (char* page = begin; page < end; page += smallPage) (void)__atomic_load_n(page, __ATOMIC_RELAXED);
}

// The system's setting, read with one call: this runs in every preview.
bool systemGivesLargePages() {
  const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[128];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (got <= 0) return false;
  const std::string_view text(buffer, static_cast<std::size_t>(got));
  return text.find("[always]") != std::string_view::npos || text.find("[madvise]") != std::string_view::npos;
}

// The whole pages of `page` bytes inside the range, as [first, last).
bool wholePagesInside(void* begin, std::size_t bytes, std::uintptr_t page, std::uintptr_t& first, std::uintptr_t& last) {
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  if (bytes < page || start > UINTPTR_MAX - bytes) return false;
  first = (start + page - 1) & ~(page - 1);
  last = (start + bytes) & ~(page - 1);
  return first < last;
}

}  // namespace

bool largePagesGiven() {
  static const bool given = ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) != 1 && systemGivesLargePages();
  return given;
}

void preferLargePages(void* begin, std::size_t bytes) {
  std::uintptr_t first, last;
  if (wholePagesInside(begin, bytes, largePage, first, last))
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void populate(void* begin, std::size_t bytes) {
  // Kernels before 5.14 refuse the advice; the pages then fault in as they
  // are touched.
  std::uintptr_t first, last;
  if (wholePagesInside(begin, bytes, smallPage, first, last))
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

void release(void* begin, std::size_t bytes) {
  std::uintptr_t first, last;
  if (wholePagesInside(begin, bytes, smallPage, first, last))
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void prepareForFilling(void* begin, std::size_t bytes) {
  if (bytes < smallestPrepared) return;
  if (largePagesGiven()) preferLargePages(begin, bytes);
  populate(begin, bytes);
}

void FillAhead::advance(void* begin, std::size_t bytes, std::size_t written) {
  auto* start = static_cast<char*>(begin);
  if (begin != begin_) {
    begin_ = begin;
    end_ = start + bytes;
    filled_ = start + written;
    if (bytes < smallestPrepared) {
      filled_ = end_;  // left to fault in as touched
      return;
    }
    // A range holds a whole large page for certain only from twice its size
    // up; smaller ones do not ask the system (one file read per process).
    if (bytes >= 2 * largePage && largePagesGiven()) preferLargePages(begin, bytes);
  }
  end_ = start + bytes;  // a buffer may also grow where it is
  if (start + written <= filled_ || filled_ >= end_) return;
  const std::size_t window = fillWindow(bytes);
  const auto needed = static_cast<std::size_t>(start + written - filled_);
  const std::size_t step = std::min(std::max(window, needed + smallPage), static_cast<std::size_t>(end_ - filled_));
  populate(filled_, step);
  filled_ += step;
}

void FillAheadInBackground::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  stopping_ = false;
}

void FillAheadInBackground::advance(void* begin, std::size_t bytes, std::size_t written) {
  if (begin != base_) {  // a new large buffer
    if (largePagesGiven()) preferLargePages(begin, bytes);
    std::lock_guard lock(mutex_);
    base_ = static_cast<char*>(begin);
    written_ = claimed_ = written;
    window_ = fillWindow(bytes);
  }
  char* mine = nullptr;  // a stretch the writer faults in itself
  std::size_t step = 0;
  {
    std::lock_guard lock(mutex_);
    bytes_ = bytes;  // a buffer may also grow where it is
    written_ = written;
    if (claimed_ < written_ + smallPage && claimed_ < bytes_) {
      // The thread is behind, or not started yet: the writer faults in what
      // it is about to write, and leaves the rest of the window to the thread.
      mine = base_ + claimed_;
      step = std::min(written_ - std::min(written_, claimed_) + smallestFillWindow, bytes_ - claimed_);
      claimed_ += step;
    }
    // Looked at again a quarter window before the claimed end, or halfway
    // there when that is nearer.
    const std::size_t ahead = claimed_ - std::min(claimed_, written_);
    nextCheck_ = std::max(written_ + ahead / 2, claimed_ - std::min(claimed_, window_ / 4));
  }
  if (thread_.joinable()) {
    wake_.notify_one();
  } else if (!withoutThread_) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      withoutThread_ = true;  // the writer faults every window in itself
    }
  }
  if (mine != nullptr) populate(mine, step);
}

void FillAheadInBackground::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    // A quarter window at a time, never past half a window beyond what is
    // written: on average no further ahead than FillAhead.
    const auto next = [this] { return std::min(window_ / 4, bytes_ - claimed_); };
    wake_.wait(lock, [&] { return stopping_ || (claimed_ < bytes_ && claimed_ + next() <= written_ + window_ / 2); });
    if (stopping_) return;
    char* from = base_ + claimed_;
    const std::size_t step = next();
    claimed_ += step;
    lock.unlock();
    populate(from, step);
    std::uintptr_t first, last;
    if (wholePagesInside(from, step, smallPage, first, last))
      touchPages(reinterpret_cast<char*>(first), reinterpret_cast<char*>(last));
    lock.lock();
  }
}

}  // namespace orvane::platform::memory
