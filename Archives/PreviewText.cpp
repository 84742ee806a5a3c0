#include "Archives/PreviewText_p.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace orvane::previewtext {
namespace {

constexpr UChar32 replacementCharacter = 0xFFFD;

void append(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<std::size_t>(length));
}

template <class Transform>
std::string mapScalars(std::string_view bytes, Transform transform) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    append(out, c < 0 ? replacementCharacter : transform(c));
  }
  return out;
}

}  // namespace

std::string characterPrefix(std::string_view text, std::size_t count) {
  // A character is at least one byte, so short texts need no segmentation.
  if (text.size() <= count) return std::string(text);
  // ASCII, up to and including the byte after the cut, is one character per
  // byte (only CR LF pairs up; a mark after the cut could join its neighbour):
  // no need to build a break iterator for a date.
  bool plain = true;
  for (std::size_t i = 0; i <= count && plain; ++i)
    plain = static_cast<unsigned char>(text[i]) < 0x80 && !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
  if (plain) return std::string(text.substr(0, count));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (U_FAILURE(status)) return std::string(text);
  characters->setText(unicode);
  int32_t end = characters->first();
  for (std::size_t n = 0; n < count; ++n) {
    const int32_t next = characters->next();
    if (next == icu::BreakIterator::DONE) break;
    end = next;
  }
  std::string out;
  unicode.tempSubString(0, end).toUTF8String(out);
  return out;
}

std::string sanitizedName(std::string_view bytes, std::size_t count) {
  const std::string cleaned = mapScalars(bytes, [](UChar32 c) {
    const int8_t category = u_charType(c);
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR ? replacementCharacter : c;
  });
  return characterPrefix(cleaned, count);
}

}  // namespace orvane::previewtext
