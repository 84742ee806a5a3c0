#pragma once
// Large buffers that are filled once from start to end (a parser's arena, a
// page being written) fault in one small page at a time, and on a virtual
// machine each fault costs more than writing the page. Advised, the kernel
// backs them with large pages where it can: one fault per 2 MiB. Where it
// gives none (the system keeps them off, or this process was opted out),
// the pages are faulted in by one call for many, which costs about half as
// much per page as faulting them one by one. Nothing else changes: the
// memory stays the caller's, and a call that fails leaves the pages to fault
// in as they are touched.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace orvane::platform::memory {

// Whether advised memory gets large pages in this process: the system's
// setting is "always" or "madvise" and the process has not been opted out.
// Read once.
bool largePagesGiven();

// Advises large pages for the whole large pages inside the range; smaller
// ranges are left as they are.
void preferLargePages(void* begin, std::size_t bytes);

// Faults in, at once, every page that lies wholly inside the range.
void populate(void* begin, std::size_t bytes);

// Gives the whole pages inside the range back to the system: for the front
// of a buffer that is done with while the rest is still in use. Touched
// again, they read as zeros.
void release(void* begin, std::size_t bytes);

// For memory about to be written from start to end: large pages advised
// where this process gets them, and every page faulted in at once. Ranges
// under 64 KiB are left to fault in as they are touched.
void prepareForFilling(void* begin, std::size_t bytes);

// For a buffer written from its start whose final size is only bounded (an
// arena's chunk, a reserved page): its pages are faulted in a window at a
// time just ahead of the writing, so never far past what is written. The
// buffer may move (a vector that outgrew its reservation); the window then
// follows it. Buffers under 64 KiB are left as they are.
class FillAhead {
 public:
  // The buffer [begin, begin + bytes) is now written up to `written` bytes.
  void reach(void* begin, std::size_t bytes, std::size_t written) {
    if (begin != begin_ || static_cast<char*>(begin) + written > filled_) advance(begin, bytes, written);
  }

 private:
  void advance(void* begin, std::size_t bytes, std::size_t written);

  void* begin_ = nullptr;
  char* filled_ = nullptr;  // pages before this are faulted in (or left alone)
  char* end_ = nullptr;
};

// FillAhead for the large buffers of one long writer that does much work
// between its writes (a parser's arena): its pages are faulted in, and
// touched once, by a thread of its own a little ahead of the writer, so that
// the writer mostly finds them mapped; even faulted in ahead, a page's first
// touch by the process costs several microseconds on a virtual machine.
// Where that thread falls behind, the writer faults its next window in
// itself, as FillAhead does, and nothing is faulted in further ahead than
// FillAhead would. Buffers under 4 MiB are left to FillAhead; the thread
// starts with the first larger one. It only reads, never writes, and every
// buffer it was given must stay mapped until stop() has returned.
class FillAheadInBackground {
 public:
  static constexpr std::size_t smallestInBackground = 4u << 20;

  FillAheadInBackground() = default;
  FillAheadInBackground(const FillAheadInBackground&) = delete;
  FillAheadInBackground& operator=(const FillAheadInBackground&) = delete;
  ~FillAheadInBackground() { stop(); }

  // As FillAhead::reach.
  void reach(void* begin, std::size_t bytes, std::size_t written) {
    if (begin == base_ ? written > nextCheck_ : bytes >= smallestInBackground) advance(begin, bytes, written);
    else if (begin != base_) small_.reach(begin, bytes, written);
  }
  // Ends the thread, once it has left the buffers alone.
  void stop();

 private:
  void advance(void* begin, std::size_t bytes, std::size_t written);
  void run();

  FillAhead small_;  // for buffers too small for the thread
  std::size_t nextCheck_ = 0;  // the writer looks again past this many bytes
  std::thread thread_;
  bool withoutThread_ = false;  // the system would not start one
  std::mutex mutex_;
  std::condition_variable wake_;
  // Under the mutex: the large buffer (changed by the writer only), how much
  // of it is written, and how much is claimed (faulted in, or being so by
  // one of the two threads).
  char* base_ = nullptr;
  std::size_t bytes_ = 0, written_ = 0, claimed_ = 0, window_ = 0;
  bool stopping_ = false;
};

}  // namespace orvane::platform::memory
