#pragma once
// Standard output and standard error as orvane writes them: out() and err(),
// in place of std::cout and std::cerr. The C++ library's streams set up its
// locales for every program that includes them, a third of a millisecond of
// a small preview's time; these write with write(2) and need nothing set up.
// Text goes in as with a stream: out() << "page bytes: " << size << '\n'.
//
// Standard output goes through a buffer that keeps the reason of the first
// write that failed, so that the failure is told in the user's words with
// its cause ("cannot write standard output: No space left on device"), and
// told once:
//   - main() flushes it after the command returns and reports a failure
//     unless the command already has (the exit status is then 1);
//   - a command that tells the user itself (drain says which requests stay
//     in "Failed") takes the text from failure() and marks it reported.
// Lines reach a terminal as they end, as with the C library's stdout; to a
// file or a pipe they go in large writes. Standard error is written at once,
// after what standard output holds, as std::cerr is.
#include <concepts>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::host {

class TextOutput {
 public:
  TextOutput& operator<<(std::string_view text);
  TextOutput& operator<<(char character) { return *this << std::string_view(&character, 1); }
  // Numbers in decimal; characters and truth values are not numbers here.
  template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char> && !std::same_as<Number, signed char> &&
             !std::same_as<Number, unsigned char> && !std::same_as<Number, wchar_t> &&
             !std::same_as<Number, char8_t> && !std::same_as<Number, char16_t> && !std::same_as<Number, char32_t>)
  TextOutput& operator<<(Number number) {
    return *this << std::string_view(std::to_string(number));
  }
  // As a stream writes it by default: six significant digits ("800", "0.5").
  TextOutput& operator<<(double number);
  TextOutput& operator<<(TextOutput& (*manipulator)(TextOutput&)) { return manipulator(*this); }

  // Sends what is buffered on; false once a write has failed.
  bool flush();
  // The error of the first write that failed (every later one fails too), or 0.
  int error();

  // Standard output is buffered; standard error is not, and flushes
  // standard output before each write.
  TextOutput(int descriptor, TextOutput* flushedFirst);

 private:
  bool append(std::string_view text);
  bool flushLocked();
  bool writeAll(std::string_view bytes);

  static constexpr std::size_t capacity = 64 * 1024;
  const int descriptor_;
  TextOutput* const flushedFirst_;  // null for the buffered one
  const bool lineBuffered_;
  std::mutex mutex_;
  std::string pending_;
  int error_ = 0;
};

// Flushes the output it is written to: out() << "Password: " << flush.
TextOutput& flush(TextOutput& output);

TextOutput& out();
TextOutput& err();

namespace standard_output {

// Flushes out(). "cannot write standard output: REASON" once a write has
// failed, or absent while every write has succeeded.
std::optional<std::string> failure();

// Says that the failure has been told to the user.
void markReported();
bool reported();

}  // namespace standard_output
}  // namespace orvane::host
