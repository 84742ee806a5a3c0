/*
 * Parses entries of the form "key" = "value"; into a sorted map. parse drives a Parser, which
 * keeps a view of the text and one position that only moves forward, and whose steps skip
 * whitespace and comments first. The first malformed entry ends the parse, and the entries before
 * it are kept.
 */
#include "Platform/HostUI/StringsTable_p.hpp"

#include <optional>

namespace orvane::platform::strings_table {
namespace {

// Three bytes suffice because four hex digits reach at most 0xFFFF; 0xE9 takes the middle branch
// and becomes C3 A9.
void appendUTF8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool atEnd() {
    skipSpaceAndComments();
    return i_ >= s_.size();
  }

  bool expect(char c) {
    skipSpaceAndComments();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  std::optional<std::string> quoted() {
    skipSpaceAndComments();
    if (i_ >= s_.size() || s_[i_] != '"') return std::nullopt;
    ++i_;
    std::string out;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      const char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'U':
        case 'u': {
          // Checked once here so that the loop can read four digits without testing the bounds.
          if (i_ + 4 > s_.size()) return std::nullopt;
          unsigned value = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            value <<= 4;
            if (h >= '0' && h <= '9') value |= h - '0';
            else if (h >= 'a' && h <= 'f') value |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') value |= h - 'A' + 10;
            else return std::nullopt;
          }
          appendUTF8(out, value);
          break;
        }
        // Any other escaped character stands for itself, which covers \" and \\.
        default: out += e; break;
      }
    }
    return std::nullopt;
  }

 private:
  void skipSpaceAndComments() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++i_;
      } else if (s_.substr(i_, 2) == "//") {
        const auto end = s_.find('\n', i_);
        i_ = end == std::string_view::npos ? s_.size() : end + 1;
      } else if (s_.substr(i_, 2) == "/*") {
        const auto end = s_.find("*/", i_ + 2);
        i_ = end == std::string_view::npos ? s_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::map<std::string, std::string, std::less<>> parse(std::string_view source) {
  // A leading byte order mark would fail the check for an opening quote and leave the table empty.
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  std::map<std::string, std::string, std::less<>> table;
  Parser p(source);
  while (!p.atEnd()) {
    auto key = p.quoted();
    if (!key || !p.expect('=')) break;
    auto value = p.quoted();
    if (!value || !p.expect(';')) break;
    // A repeated key takes its last value.
    table.insert_or_assign(std::move(*key), std::move(*value));
  }
  return table;
}

}  // namespace orvane::platform::strings_table
