#include "Host/StandardOutput.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvane::host {

// Every piece is appended under the lock, so that commands that print from
// more than one thread stay as safe as with the C library.
TextOutput::TextOutput(int descriptor, TextOutput* flushedFirst)
    : descriptor_(descriptor), flushedFirst_(flushedFirst), lineBuffered_(::isatty(descriptor) == 1) {}

TextOutput& TextOutput::operator<<(std::string_view text) {
  if (flushedFirst_ != nullptr) flushedFirst_->flush();
  append(text);
  return *this;
}

TextOutput& TextOutput::operator<<(double number) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%g", number);
  return *this << std::string_view(text, static_cast<std::size_t>(length));
}

bool TextOutput::flush() {
  std::lock_guard lock(mutex_);
  return flushLocked();
}

int TextOutput::error() {
  std::lock_guard lock(mutex_);
  return error_;
}

bool TextOutput::append(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (error_ != 0) return false;
  if (flushedFirst_ != nullptr) return writeAll(text);
  if (pending_.size() + text.size() > capacity && !flushLocked()) return false;
  // A page larger than the buffer goes out as it is.
  if (text.size() >= capacity) return writeAll(text);
  pending_.append(text);
  if (lineBuffered_ && text.find('\n') != std::string_view::npos) return flushLocked();
  return true;
}

bool TextOutput::flushLocked() {
  const bool written = writeAll(pending_);
  pending_.clear();
  return written;
}

bool TextOutput::writeAll(std::string_view bytes) {
  if (error_ != 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

TextOutput& flush(TextOutput& output) {
  output.flush();
  return output;
}

// Both live to the end of the process, so that static destructors may still
// print; what standard output holds then is written at exit (after the
// destructors of everything made after it).
TextOutput& out() {
  static TextOutput* const output = new TextOutput(STDOUT_FILENO, nullptr);
  static const struct FlushedAtExit {
    ~FlushedAtExit() { output->flush(); }
  } flushedAtExit;
  return *output;
}

TextOutput& err() {
  static TextOutput* const output = new TextOutput(STDERR_FILENO, &out());
  return *output;
}

namespace standard_output {
namespace {
std::atomic<bool> told = false;
}  // namespace

std::optional<std::string> failure() {
  out().flush();
  const int code = out().error();
  if (code == 0) return std::nullopt;
  return std::string("cannot write standard output: ") + std::strerror(code);
}

void markReported() { told = true; }

bool reported() { return told; }

}  // namespace standard_output
}  // namespace orvane::host
