#pragma once
// While alive, the calling thread's LC_CTYPE is UTF-8 (other threads and the
// process locale are untouched). libarchive converts entry names through the
// thread's character set; in the C locale it gives up on every non-ASCII name
// of a ZIP or 7z archive, so a reader holds one of these around its walk.
namespace orvane {

class ThreadUTF8Locale {
 public:
  ThreadUTF8Locale();
  ~ThreadUTF8Locale();
  ThreadUTF8Locale(const ThreadUTF8Locale&) = delete;
  ThreadUTF8Locale& operator=(const ThreadUTF8Locale&) = delete;

 private:
  void* previous_;  // the locale_t to restore, or null when none was set
};

}  // namespace orvane
