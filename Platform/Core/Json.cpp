#include "Platform/Core/Json.hpp"

#include <algorithm>

namespace orvane::platform::json {
namespace {

std::string typeName(const Json& value) {
  if (value.is_boolean()) return "a bool";
  if (value.is_number()) return "a number";
  return std::string("a ") + value.type_name();
}

}  // namespace

namespace detail {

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
  const auto invalid = [document] {
    return DecodingError(DecodingError::Kind::dataCorrupted,
                         "the data is not valid JSON: " + syntaxError(document).value_or("it cannot be read"));
  };
  // nlohmann takes a NUL byte after a value for the end of the text and
  // ignores whatever follows; JSON has no place for one.
  if (document.find('\0') != std::string_view::npos) throw invalid();
  try {
    return Json::parse(document.begin(), document.end());
  } catch (const Json::exception&) {
    throw invalid();
  }
}

namespace {

// Accepts every event and keeps where the parser gave up, and why.
class SyntaxProbe final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    position_ = position;
    finding_ = error.what();
    return false;
  }

  std::size_t position_ = 0;  // bytes read when the parser gave up, the offending one included
  std::string finding_;       // the parser's own message
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// What is wrong inside a string, by the parser's finding.
std::string_view stringFault(std::string_view finding) {
  static constexpr std::pair<std::string_view, std::string_view> faults[] = {
      {"control character", "a string holds a control character that must be written as an escape"},
      {"surrogate", "a string holds a \\u escape of half a surrogate pair"},
      {"ill-formed UTF-8", "a string holds bytes that are not UTF-8"},
      {"4 hex digits", "a \\u escape in a string needs four hexadecimal digits"},
      {"after backslash", "a backslash in a string is followed by a character that is no escape"},
  };
  for (const auto& [part, words] : faults)
    if (contains(finding, part)) return words;
  return "a string is not valid";
}

// " at character N" (or line and column) of the byte at `offset`.
std::string place(std::string_view document, std::size_t offset) {
  offset = std::min(offset, document.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(document[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // a continuation byte belongs to the character before
      ++column;
    }
  }
  if (!contains(document, "\n")) return " at character " + std::to_string(column);
  return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The offset of the first byte at or before `last` that does not begin a
// well-formed UTF-8 sequence; `last` when there is none.
std::size_t firstBadByte(std::string_view document, std::size_t last) {
  for (std::size_t i = 0; i <= last && i < document.size();) {
    const auto lead = static_cast<unsigned char>(document[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                              : 0;
    if (length == 0 || i + length > document.size()) return i;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(document[i + k]) & 0xC0) != 0x80) return i;
    i += length;
  }
  return last;
}

bool isWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Where the token that ends at `last` begins: a string at its opening
// quote, a word or number at its first character.
std::size_t tokenStart(std::string_view document, std::size_t last) {
  if (document[last] == '"') {
    for (std::size_t i = last; i-- > 0;) {
      if (document[i] != '"') continue;
      std::size_t backslashes = 0;
      while (backslashes < i && document[i - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return i;
    }
    return last;
  }
  std::size_t start = last;
  while (start > 0 && isWordCharacter(document[last]) && isWordCharacter(document[start - 1])) --start;
  return start;
}

// A token for a message: cut short, white space after it dropped, controls
// and bad bytes escaped.
std::string shownToken(std::string_view token) {
  constexpr std::size_t shownLength = 24;
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\r' || token.back() == '\n'))
    token.remove_suffix(1);
  std::string shown = "\"";
  shown += text::escapingControlCharacters(token.substr(0, shownLength));
  if (token.size() > shownLength) shown += "...";
  shown += '"';
  return shown;
}

}  // namespace

std::optional<std::string> syntaxError(std::string_view document) {
  SyntaxProbe probe;
  if (Json::sax_parse(document.begin(), document.end(), &probe)) {
    // The parser stopped at a NUL byte after the value, taking it for the end.
    const std::size_t nul = document.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    return "unexpected " + shownToken(document.substr(nul, 1)) + place(document, nul);
  }
  const std::string& finding = probe.finding_;
  if (document.find_first_not_of(" \t\r\n") == std::string_view::npos) return "there is no value";
  // The offset of the byte the parser stopped on; past the end when it ran out.
  const std::size_t last = probe.position_ == 0 ? 0 : probe.position_ - 1;
  // A number JSON allows but a double cannot hold (1e999) is reported as
  // an overflow, after the parser has read it whole.
  const bool overflow = contains(finding, "number overflow");
  const bool badWord = contains(finding, "invalid literal") || contains(finding, "invalid number") || overflow;
  if (contains(finding, "invalid string")) {
    if (last >= document.size()) return "a string has no closing quote";
    const std::size_t at = contains(finding, "UTF-8") ? firstBadByte(document, last) : last;
    return std::string(stringFault(finding)) + place(document, at);
  }
  if (last >= document.size() && !badWord) return "it ends before the value is complete";
  std::size_t end = std::min(last, document.size() - 1);
  // A word is read up to the character that shows it is no literal.
  if (badWord && end > 0 && !isWordCharacter(document[end]) && isWordCharacter(document[end - 1])) --end;
  const std::size_t start = tokenStart(document, end);
  if (contains(finding, "invalid number")) return "a number is not valid" + place(document, start);
  if (overflow) return "a number is too large" + place(document, start);
  if (document[end] == '"') return "unexpected string" + place(document, start);
  return "unexpected " + shownToken(document.substr(start, end - start + 1)) + place(document, start);
}

namespace {

template <typename Document>
std::string encodeStrictly(const Document& value) {
  try {
    return value.dump(-1, ' ', false, Document::error_handler_t::strict);
  } catch (const typename Document::type_error& e) {
    throw EncodingError(std::string("a text is not valid UTF-8: ") + e.what());
  }
}

}  // namespace

std::string encode(const Json& value) { return encodeStrictly(value); }
std::string encode(const OrderedJson& value) { return encodeStrictly(value); }

const Json& required(const Json& object, std::string_view key) {
  if (!object.is_object()) detail::throwTypeMismatch(object, "an object");
  auto it = object.find(key);
  if (it == object.end())
    throw DecodingError(DecodingError::Kind::keyNotFound, "no value associated with key \"" + std::string(key) + "\"");
  return *it;
}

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

double number(const Json& value) {
  if (!value.is_number()) detail::throwTypeMismatch(value, "a number");
  return value.get<double>();
}

std::vector<std::string> stringArray(const Json& value) {
  if (!value.is_array()) detail::throwTypeMismatch(value, "an array");
  std::vector<std::string> out;
  out.reserve(value.size());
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
