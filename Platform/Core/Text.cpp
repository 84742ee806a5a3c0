#include "Platform/Core/Text.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <stdexcept>

namespace orvane::platform::text {
namespace {

const icu::Normalizer2& nfcNormalizer() {
  static const icu::Normalizer2* normalizer = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU NFC normalizer unavailable");
    return n;
  }();
  return *normalizer;
}

std::string toUTF8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

bool isASCII(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string escapingControlCharacters(std::string_view s) {
  static constexpr char digits[] = "0123456789abcdef";
  const auto hex = [](std::string& out, std::string_view prefix, unsigned value, std::string_view suffix) {
    out += prefix;
    out += digits[(value >> 4) & 0xF];
    out += digits[value & 0xF];
    out += suffix;
  };
  std::string out;
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto length = static_cast<int64_t>(s.size());
  for (int64_t i = 0; i < length;) {
    const int64_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      for (int64_t b = start; b < i; ++b) hex(out, "\\x", bytes[b], "");
    } else if (c < 0x20 || c == 0x7F) {
      hex(out, "\\x", static_cast<unsigned>(c), "");
    } else if (c >= 0x80 && c < 0xA0) {
      hex(out, "\\u{", static_cast<unsigned>(c), "}");
    } else {
      out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

bool isValidUTF8(std::string_view s) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string nfc(std::string_view s) {
  // ASCII is always in NFC; skip ICU for the common case.
  if (isASCII(s)) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  const auto& normalizer = nfcNormalizer();
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (normalizer.isNormalized(u, status) && U_SUCCESS(status)) {
    return isValidUTF8(s) ? std::string(s) : toUTF8(u);
  }
  status = U_ZERO_ERROR;
  icu::UnicodeString normalized = normalizer.normalize(u, status);
  if (U_FAILURE(status)) return toUTF8(u);
  return toUTF8(normalized);
}

bool equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isASCII(a) && isASCII(b)) return false;
  // Ill-formed text (a file name the file system handed us as bytes) is
  // equal only to itself: replacing its bad bytes would make different
  // names equal.
  if (!isValidUTF8(a) || !isValidUTF8(b)) return false;
  return nfc(a) == nfc(b);
}

std::size_t hash(std::string_view s) {
  // Text that is not UTF-8 is equal only to itself, so its own bytes serve.
  if (isASCII(s) || !isValidUTF8(s)) return std::hash<std::string_view>{}(s);
  return std::hash<std::string>{}(nfc(s));
}

std::string lowercased(std::string_view s) {
  if (isASCII(s)) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  return toUTF8(u);
}

std::string uppercased(std::string_view s) {
  if (isASCII(s)) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toUpper(icu::Locale::getRoot());
  return toUTF8(u);
}

bool CanonicalLess::operator()(std::string_view a, std::string_view b) const {
  if (isASCII(a) && isASCII(b)) return a < b;
  // Ill-formed text sorts after all valid text, by its bytes, so that no two
  // such keys fall together (see equal).
  const bool validA = isValidUTF8(a), validB = isValidUTF8(b);
  if (validA != validB) return validA;
  if (!validA) return a < b;
  return nfc(a) < nfc(b);
}

bool equal(const StringMap& a, const StringMap& b) {
  if (a.size() != b.size()) return false;
  // Both maps are ordered by the same canonical order, so equivalent keys
  // stand at the same positions.
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (!equal(ia->first, ib->first) || !equal(ia->second, ib->second)) return false;
  }
  return true;
}

}  // namespace orvane::platform::text
