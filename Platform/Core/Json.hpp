#pragma once
// Strict JSON decoding over nlohmann-json. nlohmann's own getters are lenient
// (get<int> truncates 2.5 and wraps 300 into a uint8_t; a bool converts to a
// number); these helpers reject whatever the platform's decoder rejects:
//   - a missing required key                    -> Kind::keyNotFound
//   - null where a value is required            -> Kind::valueNotFound
//   - a value of the wrong JSON type            -> Kind::typeMismatch
//     (a bool is not a number, a string is not a number)
//   - a number that the integer type cannot hold
//     exactly (2.5, 300 for an 8-bit value)     -> Kind::dataCorrupted
//   - a name string no enumeration case has     -> Kind::dataCorrupted
// Integral floats (16.0, 1e2) are accepted where an integer is required, as
// the platform's decoder accepts them.
#include <cmath>
#include <concepts>
#include <utility>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Core/Error.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/Uuid.hpp"

namespace orvane::platform::json {

using Json = nlohmann::json;
// For records whose keys are written in a fixed field order (nlohmann::json
// sorts keys); readers take either, since nothing may depend on key order.
using OrderedJson = nlohmann::ordered_json;

class DecodingError : public Error {
 public:
  enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };
  DecodingError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// Parses a whole document; invalid JSON or invalid UTF-8 is dataCorrupted,
// its message saying what is wrong where, as syntaxError does.
Json parse(std::string_view document);

// Why `document` is not one JSON value, in a person's words, with the place
// counted in characters from 1 ("at line L, column C" once the document has
// more than one line): "unexpected "}" at character 7", "it ends before the
// value is complete", "a string holds a control character that must be
// written as an escape at character 4". Absent when it is one JSON value.
std::optional<std::string> syntaxError(std::string_view document);

// Thrown by encode: JSON text is UTF-8, and a string that is not valid UTF-8
// would come back as a different string.
class EncodingError : public Error {
  using Error::Error;
};

// Serializes compactly; a string (or key) that is not valid UTF-8 throws
// EncodingError rather than being sent on as something else.
std::string encode(const Json& value);
std::string encode(const OrderedJson& value);

// The member `key` of an object; throws typeMismatch when `object` is not an
// object and keyNotFound when the key is missing.
const Json& required(const Json& object, std::string_view key);
// The member, or nullptr when missing or null (the platform treats both as absent).
const Json* optional(const Json& object, std::string_view key);

std::string string(const Json& value);
bool boolean(const Json& value);
double number(const Json& value);
// A UUID in its hyphenated text, either letter case; other text is dataCorrupted.
Uuid uuid(const Json& value);

namespace detail {
[[noreturn]] void throwTypeMismatch(const Json& value, std::string_view expected);
[[noreturn]] void throwNotRepresentable(const Json& value, std::string_view type);
}  // namespace detail

template <std::integral T>
T integer(const Json& value) {
  static_assert(!std::same_as<T, bool>);
  if (value.is_null()) throw DecodingError(DecodingError::Kind::valueNotFound, "expected an integer, found null");
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) detail::throwNotRepresentable(value, "integer");
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (std::cmp_less(v, std::numeric_limits<T>::min()) || std::cmp_greater(v, std::numeric_limits<T>::max()))
      detail::throwNotRepresentable(value, "integer");
    return static_cast<T>(v);
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Only a float that names an integer exactly counts (16.0 yes, 2.5 no).
    // `upper` is max + 1, a power of two, so both bounds are exact doubles.
    constexpr double lower = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double upper = 2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
    if (!(d >= lower && d < upper) || std::trunc(d) != d) detail::throwNotRepresentable(value, "integer");
    // An integer written below the smallest 64-bit one is parsed as a float
    // and rounds to exactly that smallest one; the smallest one itself,
    // written as an integer, never arrives here.
    if (std::numeric_limits<T>::min() == std::numeric_limits<std::int64_t>::min() && d == lower)
      detail::throwNotRepresentable(value, "integer");
    return static_cast<T>(d);
  }
  detail::throwTypeMismatch(value, "an integer");
}

std::vector<std::string> stringArray(const Json& value);
text::StringMap stringMap(const Json& value);

// Decodes a name string through `fromName` (a function returning an optional
// case); an unknown name is dataCorrupted.
template <class Lookup>
auto named(const Json& value, Lookup fromName, std::string_view typeName) {
  const std::string name = string(value);
  auto result = fromName(name);
  if (!result)
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        "cannot initialize " + std::string(typeName) + " from invalid value \"" + name + "\"");
  return *result;
}

}  // namespace orvane::platform::json
