#include "DeveloperQuickLook/CodeHighlighter_p.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdlib>
#include <locale.h>

#include "Platform/Core/HTMLEscaping.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

constexpr std::array<std::string_view, 27> keywords{
    "class", "struct", "enum",    "func",    "let",      "var",   "if",    "else", "for",
    "while", "return", "import",  "public",  "private",  "internal", "async", "await", "throws",
    "def",   "from",   "in",      "true",    "false",    "null",  "nil",   "const", "function",
};

bool isKeyword(std::string_view token) {
  // 27 short words: a length check rejects almost everything before comparing.
  if (token.size() < 2 || token.size() > 8) return false;
  for (auto keyword : keywords)
    if (keyword == token) return true;
  return false;
}

// Whether the whole token reads as a floating-point number under strtod in
// the POSIX locale: decimal with exponent, 0x hexadecimal, inf, infinity, nan.
bool isNumber(std::string_view token) {
  // Tokens hold only letters, numbers and "_"; a number starts with a digit
  // or is one of the words.
  const char first = token.front();
  if (!(first >= '0' && first <= '9') && first != 'i' && first != 'I' && first != 'n' && first != 'N') return false;
  for (unsigned char c : token)
    if (c >= 0x80) return false;
  static const locale_t posix = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const std::string copy(token);
  char* end = nullptr;
  strtod_l(copy.c_str(), &end, posix);
  return end == copy.c_str() + copy.size();
}

bool isTokenCharacter(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

void flush(std::string& out, std::string_view token) {
  if (token.empty()) return;
  if (isKeyword(token)) {
    out += "<span class=keyword>";
    platform::html::appendEscaped(out, token);
    out += "</span>";
  } else if (isNumber(token)) {
    out += "<span class=number>";
    platform::html::appendEscaped(out, token);
    out += "</span>";
  } else {
    platform::html::appendEscaped(out, token);
  }
}

}  // namespace

void appendHighlightedLine(std::string& out, std::string_view line) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  const auto length = static_cast<std::int32_t>(line.size());
  // The token is always a contiguous slice of the line, so it is kept as a
  // start offset rather than copied character by character.
  std::int32_t tokenStart = 0;
  std::int32_t i = 0;
  UChar32 quote = -1;  // the quote character of an open string
  bool escaping = false;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (quote >= 0) {
      if (escaping) {
        escaping = false;
      } else if (c == '\\') {
        escaping = true;
      } else if (c == quote) {
        out += "<span class=string>";
        platform::html::appendEscaped(out, line.substr(tokenStart, i - tokenStart));
        out += "</span>";
        tokenStart = i;
        quote = -1;
      }
    } else if (c == '"' || c == '\'') {
      flush(out, line.substr(tokenStart, start - tokenStart));
      tokenStart = start;
      quote = c;
    } else if (c >= 0 && isTokenCharacter(c)) {
      // Part of the token.
    } else {
      flush(out, line.substr(tokenStart, start - tokenStart));
      platform::html::appendEscaped(out, line.substr(start, i - start));
      tokenStart = i;
    }
  }
  // An unclosed string is flushed like a word: never a keyword or number,
  // since it begins with its quote.
  flush(out, line.substr(tokenStart, length - tokenStart));
}

}  // namespace orvane::DeveloperPreviewRenderer
