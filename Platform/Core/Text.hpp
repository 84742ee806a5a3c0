#pragma once
// Text as the platform compares it: UTF-8 strings that are equal when they are
// canonically equivalent (same NFC form), lower-cased with the root locale.
#include <map>
#include <string>
#include <string_view>

namespace orvane::platform::text {

// The NFC form of `s`. Ill-formed UTF-8 is replaced by U+FFFD first.
std::string nfc(std::string_view s);

// Canonical equivalence: "é" precomposed equals "e" + combining acute. Text
// that is not valid UTF-8 is equal only to the same bytes.
bool equal(std::string_view a, std::string_view b);
// A hash that agrees with `equal`: equivalent texts hash alike.
std::size_t hash(std::string_view s);

// Full Unicode lower-casing in the root locale (no Turkish dotless-i rules).
std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);

// Strict weak order over canonical-equivalence classes, so that a std::map
// keyed by text never holds two canonically equivalent keys apart.
struct CanonicalLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// A map keyed by text the way the platform's dictionaries key it.
template <class Value>
using Map = std::map<std::string, Value, CanonicalLess>;
using StringMap = Map<std::string>;

// Maps equal when they hold equivalent keys with equivalent values.
bool equal(const StringMap& a, const StringMap& b);

// `s` fit to print on a terminal: C0 and C1 controls, DEL and the bytes of
// ill-formed UTF-8 written as "\xNN" (a C1 control as "\u{NN}"), the rest
// unchanged, so that text from a file name cannot steer the terminal.
std::string escapingControlCharacters(std::string_view s);

bool isASCII(std::string_view s);
bool isValidUTF8(std::string_view s);

}  // namespace orvane::platform::text
