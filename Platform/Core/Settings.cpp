/*
 * Turns stored property values into the types callers ask for, and keeps a suite of them in
 * memory. Each typed reading calls the virtual object once and works on the copy it gets, so a
 * suite only has to supply raw access. Numeric and boolean readings convert between types and fall
 * back to 0 or false; the others demand the exact type and otherwise return nothing. The in-memory
 * suite takes its mutex once per raw call, so two readings in a row may see different states.
 */
#include "Platform/Core/Settings.hpp"

#include <cmath>
#include <limits>

namespace orvane::platform {
namespace {

// Leading decimal integer of a string: spaces, an optional sign, digits.
std::int64_t leadingInteger(const std::string& s) {
  // Parsing stops at the first non-digit and needs no digits at all: " -42abc" gives -42 and "abc"
  // gives 0.
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const int digit = s[i] - '0';
    // Tests before multiplying, because signed overflow is undefined. At 922337203685477580 a next
    // digit 7 still fits and gives the maximum, while 8 returns the bound; for a negative number
    // that bound is exactly -9223372036854775808.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
      return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// Casting a double outside the int64_t range is undefined, so NaN and both ends are handled first.
// The upper test uses >= because 2^63 itself does not fit; the lower uses < because -2^63 does.
std::int64_t truncated(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace

PropertyValue::PropertyValue(const std::vector<std::string>& strings) : storage(PropertyArray{}) {
  auto& array = std::get<PropertyArray>(storage);
  array.reserve(strings.size());
  for (const auto& s : strings) array.emplace_back(s);
}

// Strings are judged by one character after the skipped prefix: "007" is true through its 7, but
// "0.5" stops at the dot and is false.
bool booleanValue(const PropertyValue& value) {
  if (const auto* b = value.get<bool>()) return *b;
  if (const auto* i = value.get<std::int64_t>()) return *i != 0;
  if (const auto* d = value.get<double>()) return *d != 0;
  if (const auto* s = value.get<std::string>()) {
    std::size_t i = 0;
    while (i < s->size() && ((*s)[i] == ' ' || (*s)[i] == '\t' || (*s)[i] == '\n')) ++i;
    if (i < s->size() && ((*s)[i] == '+' || (*s)[i] == '-')) ++i;
    while (i < s->size() && (*s)[i] == '0') ++i;
    // Nothing is left after the prefix, as with "", "+" or "000".
    if (i >= s->size()) return false;
    const char c = (*s)[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
  }
  return false;
}

std::int64_t integerValue(const PropertyValue& value) {
  if (const auto* i = value.get<std::int64_t>()) return *i;
  if (const auto* d = value.get<double>()) return truncated(*d);
  if (const auto* b = value.get<bool>()) return *b ? 1 : 0;
  if (const auto* s = value.get<std::string>()) return leadingInteger(*s);
  return 0;
}

std::int64_t SettingsSuite::integer(std::string_view key) const {
  const auto v = object(key);
  return v ? integerValue(*v) : 0;
}

double SettingsSuite::doubleValue(std::string_view key) const {
  const auto v = object(key);
  if (!v) return 0;
  if (const auto* d = v->get<double>()) return *d;
  if (const auto* i = v->get<std::int64_t>()) return static_cast<double>(*i);
  if (const auto* b = v->get<bool>()) return *b ? 1 : 0;
  if (const auto* s = v->get<std::string>()) {
    try {
      // Reads the longest numeric prefix, so "3.5kg" gives 3.5. It throws when there is no number
      // or the number is out of range, and both cases become 0.
      return std::stod(*s);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

bool SettingsSuite::boolean(std::string_view key) const {
  const auto v = object(key);
  return v && booleanValue(*v);
}

std::optional<std::string> SettingsSuite::string(std::string_view key) const {
  auto v = object(key);
  if (!v) return std::nullopt;
  // The value is this call's own copy, so its string can be moved out without touching the suite.
  if (auto* s = std::get_if<std::string>(&v->storage)) return std::move(*s);
  return std::nullopt;
}

std::optional<std::vector<std::string>> SettingsSuite::stringArray(std::string_view key) const {
  const auto v = object(key);
  if (!v) return std::nullopt;
  const auto* array = v->get<PropertyArray>();
  if (!array) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const auto& element : *array) {
    const auto* s = element.get<std::string>();
    // One element of another type makes the whole array absent; an empty array still gives an
    // empty list.
    if (!s) return std::nullopt;
    out.push_back(*s);
  }
  return out;
}

std::optional<PropertyArray> SettingsSuite::array(std::string_view key) const {
  auto v = object(key);
  if (!v) return std::nullopt;
  if (auto* a = std::get_if<PropertyArray>(&v->storage)) return std::move(*a);
  return std::nullopt;
}

std::optional<PropertyDictionary> SettingsSuite::dictionary(std::string_view key) const {
  auto v = object(key);
  if (!v) return std::nullopt;
  if (auto* d = std::get_if<PropertyDictionary>(&v->storage)) return std::move(*d);
  return std::nullopt;
}

std::optional<Bytes> SettingsSuite::data(std::string_view key) const {
  auto v = object(key);
  if (!v) return std::nullopt;
  if (auto* b = std::get_if<Bytes>(&v->storage)) return std::move(*b);
  return std::nullopt;
}

std::optional<PropertyValue> InMemorySettingsSuite::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Copied while the lock is held, so the caller never holds a reference into the map that a later
  // set or remove could invalidate.
  return it->second;
}

void InMemorySettingsSuite::set(std::string_view key, PropertyValue value) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::string(key), std::move(value));
  // Counts calls, not changes: storing an equal value adds one too.
  ++writes_;
}

void InMemorySettingsSuite::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  // Counted even when the key was not there.
  ++writes_;
}

std::vector<std::string> InMemorySettingsSuite::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // The map is ordered, so the keys come out sorted by their bytes.
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

int InMemorySettingsSuite::writeCount() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace orvane::platform
