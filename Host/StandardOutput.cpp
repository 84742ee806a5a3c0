#include "Host/StandardOutput.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string_view>

namespace orvane::host::standard_output {
namespace {

// Every character comes through overflow() or xsputn() (there is no put
// area the stream could write into behind the lock), so that commands that
// print from more than one thread stay as safe as with the C library.
class CheckedBuffer final : public std::streambuf {
 public:
  CheckedBuffer() : lineBuffered_(::isatty(STDOUT_FILENO) == 1) {}

  int error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
    const char character = traits_type::to_char_type(c);
    return append({&character, 1}) ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    return append({text, static_cast<std::size_t>(count)}) ? count : 0;
  }

  int sync() override {
    std::lock_guard lock(mutex_);
    return flushLocked() ? 0 : -1;
  }

 private:
  static constexpr std::size_t capacity = 64 * 1024;

  bool append(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (error_ != 0) return false;
    if (pending_.size() + text.size() > capacity && !flushLocked()) return false;
    // A page larger than the buffer goes out as it is.
    if (text.size() >= capacity) return writeAll(text);
    pending_.append(text);
    if (lineBuffered_ && text.find('\n') != std::string_view::npos) return flushLocked();
    return true;
  }

  bool flushLocked() {
    const bool written = writeAll(pending_);
    pending_.clear();
    return written;
  }

  bool writeAll(std::string_view bytes) {
    if (error_ != 0) return false;
    while (!bytes.empty()) {
      const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error_ = written < 0 ? errno : EIO;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  std::mutex mutex_;
  std::string pending_;
  int error_ = 0;
  const bool lineBuffered_;
};

CheckedBuffer* installed = nullptr;
std::atomic<bool> told = false;

}  // namespace

void install() {
  if (installed != nullptr) return;
  // Lives to the end of the process: static destructors may still print.
  installed = new CheckedBuffer;
  std::cout.rdbuf(installed);
}

std::optional<std::string> failure() {
  std::cout.flush();
  int code = installed != nullptr ? installed->error() : 0;
  if (code == 0 && std::cout.good()) return std::nullopt;
  if (code == 0) code = EIO;
  return std::string("cannot write standard output: ") + std::strerror(code);
}

void markReported() { told = true; }

bool reported() { return told; }

}  // namespace orvane::host::standard_output
