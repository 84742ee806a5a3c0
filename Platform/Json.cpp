/*
 * Wraps the JSON library so that callers see only DecodingError and EncodingError. A document goes
 * through parse, its members are fetched with required or optional, and the typed readers turn
 * each value into a C++ type or throw through the shared helpers in detail. Encoding goes the
 * other way, through one template for both document types.
 */
#include "Platform/Json.hpp"

namespace orvane::platform::json {
namespace {

std::string typeName(const Json& value) {
  if (value.is_boolean()) return "a bool";
  if (value.is_number()) return "a number";
  return std::string("a ") + value.type_name();
}

}  // namespace

namespace detail {

// Null gets a kind of its own, valueNotFound, so callers can tell a missing value from one of the
// wrong type.
void throwTypeMismatch(const Json& value, std::string_view expected) {
  if (value.is_null())
    throw DecodingError(DecodingError::Kind::valueNotFound, "expected " + std::string(expected) + ", found null");
  throw DecodingError(DecodingError::Kind::typeMismatch,
                      "expected " + std::string(expected) + ", found " + typeName(value));
}

void throwNotRepresentable(const Json& value, std::string_view type) {
  throw DecodingError(DecodingError::Kind::dataCorrupted,
                      "number " + value.dump() + " does not fit in " + std::string(type));
}

}  // namespace detail

Json parse(std::string_view document) {
  try {
    return Json::parse(document.begin(), document.end());
  } catch (const Json::exception& e) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string("the data is not valid JSON: ") + e.what());
  }
}

namespace {

template <typename Document>
std::string encodeStrictly(const Document& value) {
  try {
    // An indent of -1 writes everything on one line. The strict handler throws on invalid UTF-8
    // instead of replacing or dropping bytes.
    return value.dump(-1, ' ', false, Document::error_handler_t::strict);
  } catch (const typename Document::type_error& e) {
    throw EncodingError(std::string("a text is not valid UTF-8: ") + e.what());
  }
}

}  // namespace

std::string encode(const Json& value) { return encodeStrictly(value); }
std::string encode(const OrderedJson& value) { return encodeStrictly(value); }

// A key that is present with null passes here; the typed reader applied next reports it. The
// reference points into `object`, which must outlive it.
const Json& required(const Json& object, std::string_view key) {
  if (!object.is_object()) detail::throwTypeMismatch(object, "an object");
  auto it = object.find(key);
  if (it == object.end())
    throw DecodingError(DecodingError::Kind::keyNotFound, "no value associated with key \"" + std::string(key) + "\"");
  return *it;
}

// An absent key and a null value both give a null pointer, but a value that is not an object still
// throws. The pointer is borrowed from `object`.
const Json* optional(const Json& object, std::string_view key) {
  if (!object.is_object()) detail::throwTypeMismatch(object, "an object");
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string string(const Json& value) {
  if (!value.is_string()) detail::throwTypeMismatch(value, "a string");
  return value.get<std::string>();
}

Uuid uuid(const Json& value) {
  const std::string text = string(value);
  const auto parsed = Uuid::parse(text);
  if (!parsed)
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        "attempted to decode UUID from invalid UUID string \"" + text + "\"");
  return *parsed;
}

bool boolean(const Json& value) {
  if (!value.is_boolean()) detail::throwTypeMismatch(value, "a bool");
  return value.get<bool>();
}

// Integers are accepted too and converted; beyond 2^53 they may be rounded.
double number(const Json& value) {
  if (!value.is_number()) detail::throwTypeMismatch(value, "a number");
  return value.get<double>();
}

std::vector<std::string> stringArray(const Json& value) {
  if (!value.is_array()) detail::throwTypeMismatch(value, "an array");
  std::vector<std::string> out;
  out.reserve(value.size());
  // One element that is not a string throws, and the partly filled list is discarded.
  for (const auto& element : value) out.push_back(string(element));
  return out;
}

text::StringMap stringMap(const Json& value) {
  if (!value.is_object()) detail::throwTypeMismatch(value, "an object");
  text::StringMap out;
  for (const auto& [key, element] : value.items()) out.insert_or_assign(key, string(element));
  return out;
}

}  // namespace orvane::platform::json
