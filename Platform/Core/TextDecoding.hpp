#pragma once
// Turning the bytes of a text file into UTF-8 text, the way the previews read
// files of unknown encoding: UTF-8, then UTF-16, then Windows-1252, first one
// that accepts the bytes wins.
//
// UTF-16 is taken only when the data says so: a byte-order mark, or NUL bytes
// that all sit in alternate positions (ASCII-range text stored as UTF-16).
// Without that evidence an even-length Windows-1252 file would otherwise
// "decode" as UTF-16 into CJK-looking garbage.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

enum class StringEncoding { utf8, utf16BigEndian, utf16LittleEndian, windowsCP1252 };

namespace text {

// What a leading UTF-8 byte-order mark (EF BB BF) means to the caller.
enum class UTF8ByteOrderMark {
  // The mark is dropped; the rest goes through the whole chain.
  optional,
  // The mark commits the data to UTF-8: the rest is UTF-8 or decoding fails.
  commitsToUTF8,
};

struct DecodedText {
  std::string text;  // UTF-8, without any byte-order mark
  StringEncoding encoding;
};

// Decodes `data` with the first encoding of the chain that accepts it, or
// nothing when none does. A UTF-16 byte-order mark picks the byte order and
// is dropped; without one the order follows the position of the NUL bytes.
std::optional<DecodedText> decode(std::string_view data, UTF8ByteOrderMark mark = UTF8ByteOrderMark::optional);
// The same, taking over `data`'s buffer when it is UTF-8 already.
std::optional<DecodedText> decodeTakingOver(std::string&& data, UTF8ByteOrderMark mark = UTF8ByteOrderMark::optional);

// `data` as UTF-8 with each ill-formed sequence replaced by U+FFFD (one per
// maximal ill-formed subpart), never failing.
std::string decodeUTF8Repairing(std::string_view data);

// Strict decoders, one encoding each; nothing when the bytes are not valid
// in it (ill-formed sequences, unpaired surrogates, and the five bytes code
// page 1252 leaves undefined: 81, 8D, 8F, 90, 9D).
std::optional<std::string> decodeUTF16(std::string_view data, StringEncoding byteOrder);
std::optional<std::string> decodeWindowsCP1252(std::string_view data);

}  // namespace text
}  // namespace orvane::platform
