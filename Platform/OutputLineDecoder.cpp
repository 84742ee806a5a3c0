#include "Platform/OutputLineDecoder_p.hpp"

#include "Platform/TextDecoding.hpp"
#include "Platform/TextScanning.hpp"

namespace orvane::platform {
namespace {

constexpr char lineFeed = '\n';
constexpr char carriageReturn = '\r';
constexpr char backspace = '\b';

bool isSeparator(char c) { return c == lineFeed || c == carriageReturn || c == backspace; }

// The length of the longest prefix of `bytes` no longer than `limit` that
// does not end inside a UTF-8 sequence (at least one byte).
std::size_t characterBoundaryAtMost(std::string_view bytes, std::size_t limit) {
  if (bytes.size() <= limit) return bytes.size();
  std::size_t cut = limit;
  // Back off over continuation bytes, at most three.
  for (int i = 0; i < 3 && cut > 1 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80; ++i) --cut;
  return cut;
}

}  // namespace

void OutputLineDecoder::takeLine(std::string_view bytes, std::vector<std::string>& lines) const {
  std::string line = text::decodeUTF8Repairing(bytes);
  if (!text::trimmingSpacesAndTabs(line).empty()) lines.push_back(std::move(line));
}

std::vector<std::string> OutputLineDecoder::append(std::string_view bytes) {
  std::vector<std::string> lines;
  // What was buffered holds no separator: search only the new bytes. A break
  // split over two chunks (CR, then LF) leaves an empty line, which is dropped
  // like any blank one.
  std::size_t searchFrom = buffer_.size();
  buffer_.append(bytes);
  std::string_view rest(buffer_);
  for (;;) {
    std::size_t end = searchFrom;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    if (end == rest.size()) break;
    takeLine(rest.substr(0, end), lines);
    const char separator = rest[end];
    rest.remove_prefix(end + 1);
    if (separator == carriageReturn && !rest.empty() && rest.front() == lineFeed) rest.remove_prefix(1);
    if (separator == backspace)
      while (!rest.empty() && rest.front() == backspace) rest.remove_prefix(1);
    searchFrom = 0;
  }
  while (rest.size() > maximumLineBytes_) {
    const std::size_t piece = characterBoundaryAtMost(rest, maximumLineBytes_);
    takeLine(rest.substr(0, piece), lines);
    rest.remove_prefix(piece);
  }
  buffer_.erase(0, buffer_.size() - rest.size());
  return lines;
}

std::vector<std::string> OutputLineDecoder::finish() {
  std::vector<std::string> lines;
  if (buffer_.empty()) return lines;
  lines.push_back(text::decodeUTF8Repairing(buffer_));
  buffer_.clear();
  return lines;
}

void LineCollector::append(std::string_view bytes) {
  if (bytes.size() >= maximumBytes_) {
    buffer_.assign(bytes.substr(bytes.size() - maximumBytes_));
    return;
  }
  buffer_.append(bytes);
  if (buffer_.size() > 2 * maximumBytes_) buffer_.erase(0, buffer_.size() - maximumBytes_);
}

std::string LineCollector::text() const {
  std::string_view kept(buffer_);
  if (kept.size() > maximumBytes_) kept.remove_prefix(kept.size() - maximumBytes_);
  return text::decodeUTF8Repairing(kept);
}

}  // namespace orvane::platform
