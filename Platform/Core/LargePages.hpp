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
#include <cstddef>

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

}  // namespace orvane::platform::memory
