/*
 * Converts between UTF-8 and scalars with ICU's macros, classifies single scalars, and folds text
 * for loose comparison. Reading replaces ill-formed input with U+FFFD, whereas writing drops what
 * cannot be encoded, so a round trip need not give back the same bytes.
 */
#include "Platform/Core/UnicodeScalars.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "Platform/Core/Text.hpp"

namespace orvane::platform::text {

std::u32string scalars(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t length = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string utf8(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) {
    uint8_t buffer[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buffer, n, 4, static_cast<UChar32>(c), error);
    // Surrogates and values above U+10FFFF set the error flag and are left out, with no
    // replacement character.
    if (!error) out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return out;
}

// `i` must be below the size of `s`, because the macro reads the byte there without checking.
char32_t nextScalar(std::string_view s, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t index = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT_OR_FFFD(bytes, index, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(index);
  return static_cast<char32_t>(c);
}

bool isLetterMarkOrNumber(char32_t c) {
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isSpaceSeparator(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::string caseAndDiacriticFolded(std::string_view s) {
  // ASCII has no decompositions and no diacritics, and folds its case as it
  // lower-cases: the answer without loading ICU's normalization data.
  if (isASCII(s)) return lowercased(s);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  // If ICU cannot supply its data, the text comes back unfolded, case included.
  if (U_FAILURE(status)) return std::string(s);
  icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))), status);
  if (U_FAILURE(status)) return std::string(s);
  icu::UnicodeString kept;
  // Decomposing splits "é" into "e" and U+0301, and the mark is then skipped. Letters without a
  // decomposition, such as "ø", stay.
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;  // the diacritics
    kept.append(c);
  }
  // Full case folding can lengthen text: "ß" becomes "ss".
  kept.foldCase();
  std::string out;
  kept.toUTF8String(out);
  return out;
}

}  // namespace orvane::platform::text
