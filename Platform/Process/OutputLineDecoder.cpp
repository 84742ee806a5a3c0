#include "Platform/Process/OutputLineDecoder_p.hpp"

#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextDecoding.hpp"
#include "Platform/Core/TextScanning.hpp"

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

// Lines of nothing but spaces and tabs are dropped; most lines begin with
// something else, which the first byte shows without decoding.
bool OutputLineDecoder::takeLine(std::string_view bytes, const LineVisitor& visit) {
  if (text::isValidUTF8(bytes)) line_.assign(bytes);
  else line_ = text::decodeUTF8Repairing(bytes);
  const bool plainFirstByte = !line_.empty() && static_cast<unsigned char>(line_.front()) > ' ' &&
                              static_cast<unsigned char>(line_.front()) < 0x80;
  if (!plainFirstByte && text::trimmingSpacesAndTabs(line_).empty()) return true;
  return visit(line_);
}

bool OutputLineDecoder::append(std::string_view bytes, const LineVisitor& visit) {
  // What was buffered holds no separator: search only the new bytes. A break
  // split over two chunks (CR, then LF) leaves an empty line, which is dropped
  // like any blank one.
  std::size_t searchFrom = buffer_.size();
  buffer_.append(bytes);
  std::string_view rest(buffer_);
  bool goOn = true;
  for (;;) {
    std::size_t end = searchFrom;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    if (end == rest.size()) break;
    if (goOn) goOn = takeLine(rest.substr(0, end), visit);
    const char separator = rest[end];
    rest.remove_prefix(end + 1);
    if (separator == carriageReturn && !rest.empty() && rest.front() == lineFeed) rest.remove_prefix(1);
    if (separator == backspace)
      while (!rest.empty() && rest.front() == backspace) rest.remove_prefix(1);
    searchFrom = 0;
  }
  while (rest.size() > maximumLineBytes_) {
    const std::size_t piece = characterBoundaryAtMost(rest, maximumLineBytes_);
    if (goOn) goOn = takeLine(rest.substr(0, piece), visit);
    rest.remove_prefix(piece);
  }
  buffer_.erase(0, buffer_.size() - rest.size());
  return goOn;
}

bool OutputLineDecoder::finish(const LineVisitor& visit) {
  if (buffer_.empty()) return true;
  line_ = text::decodeUTF8Repairing(buffer_);
  buffer_.clear();
  return visit(line_);
}

std::vector<std::string> OutputLineDecoder::append(std::string_view bytes) {
  std::vector<std::string> lines;
  append(bytes, [&](const std::string& line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

std::vector<std::string> OutputLineDecoder::finish() {
  std::vector<std::string> lines;
  finish([&](const std::string& line) {
    lines.push_back(line);
    return true;
  });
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
