#pragma once
// Turning a child's output into what the caller reads: lines for standard
// output, a bounded tail for standard error.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// Splits a byte stream into lines. A line ends at a line feed, a carriage
// return (CR LF counts once) or a run of backspaces: tools that redraw a
// progress figure in place with backspaces give one line per redraw. Lines
// are decoded as UTF-8 with bad bytes replaced by U+FFFD; lines of nothing
// but spaces and tabs are dropped. An unfinished line that grows beyond
// `maximumLineBytes` is delivered in pieces of at most that size (cut between
// characters), so an endless line cannot take all memory.
class OutputLineDecoder {
 public:
  static constexpr std::size_t defaultMaximumLineBytes = 1024 * 1024;
  explicit OutputLineDecoder(std::size_t maximumLineBytes = defaultMaximumLineBytes)
      : maximumLineBytes_(maximumLineBytes == 0 ? 1 : maximumLineBytes) {}

  // Receives each line, in order; answers false to be given no more lines
  // from the current call. The line is only valid during the call.
  using LineVisitor = std::function<bool(const std::string&)>;

  // The lines completed by `bytes`; an unfinished last line stays buffered.
  std::vector<std::string> append(std::string_view bytes);
  // At end of input: what is left, as one line (unless empty).
  std::vector<std::string> finish();

  // The same, handing each line to `visit` as it is found, without
  // collecting them; false when `visit` answered false (the lines after that
  // one in these bytes are dropped).
  bool append(std::string_view bytes, const LineVisitor& visit);
  bool finish(const LineVisitor& visit);

 private:
  bool takeLine(std::string_view bytes, const LineVisitor& visit);

  std::size_t maximumLineBytes_;
  std::string buffer_;  // the unfinished line; it holds no separator
  std::string line_;    // the line being handed out, its storage reused
};

// Keeps the last `maximumBytes` bytes of a stream.
class LineCollector {
 public:
  static constexpr std::size_t defaultMaximumBytes = 1024 * 1024;
  explicit LineCollector(std::size_t maximumBytes = defaultMaximumBytes) : maximumBytes_(maximumBytes) {}

  void append(std::string_view bytes);
  // The kept bytes decoded as UTF-8, bad bytes (a character cut at the
  // front, say) replaced by U+FFFD.
  std::string text() const;

 private:
  std::size_t maximumBytes_;
  std::string buffer_;  // up to twice the maximum, trimmed in bulk
};

}  // namespace orvane::platform
