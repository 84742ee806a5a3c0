/*
 * Converts between bytes and base64 text, three bytes to four characters, by packing each group
 * into a 24-bit integer. Both directions use the one alphabet: encode indexes it, and decode uses
 * a table inverted from it at compile time.
 */
#include "Platform/Core/Base64.hpp"

#include <array>
#include <cstdint>

namespace orvane::platform::base64 {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value, 'A' to 0 and '/' to 63. All other bytes give -1, "=" included.
constexpr std::array<std::int8_t, 256> decodingTable = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 |
                                static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(group >> shift) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left gives two characters and "==", two give three and "=". "M" (77) splits into 19
  // and 16, so it becomes "TQ==".
  if (rest > 0) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(group >> 18) & 0x3F];
    out += alphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? alphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding counts only at the end of the last group. In "ab=c" it is 0, so the "=" meets its -1
    // in the table and the text is refused.
    const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    std::uint32_t group = 0;
    for (int k = 0; k < 4; ++k) {
      const bool isPadding = k >= 4 - padding;
      const auto value = decodingTable[static_cast<unsigned char>(text[i + k])];
      if (!isPadding && value < 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(isPadding ? 0 : value);
    }
    out += static_cast<char>(group >> 16);
    // Each "=" stands for one byte fewer in the output.
    if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

}  // namespace orvane::platform::base64
