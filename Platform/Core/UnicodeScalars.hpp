#pragma once
// Unicode scalars and their general categories (ICU), for renderers that
// classify text character by character.
#include <string>
#include <string_view>

namespace orvane::platform::text {

// The scalars of UTF-8 text; each ill-formed byte gives U+FFFD.
std::u32string scalars(std::string_view utf8);
std::string utf8(std::u32string_view scalars);

// The scalar at byte `i`, advancing `i` past it; an ill-formed byte gives U+FFFD.
char32_t nextScalar(std::string_view utf8, std::size_t& i);

// General categories L (letters), M (marks) and N (numbers).
bool isLetterMarkOrNumber(char32_t c);
// General category Zs.
bool isSpaceSeparator(char32_t c);
// The White_Space property (what "\s" matches in a regular expression).
bool isWhiteSpace(char32_t c);

// Case- and diacritic-insensitive folding: "Café Über" -> "cafe uber".
std::string caseAndDiacriticFolded(std::string_view s);

}  // namespace orvane::platform::text
