#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks), the byte
// encoding the platform's JSON encoder applies by default. Decoding is strict:
// anything but a well-formed, padded encoding is refused.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform::base64 {

std::string encode(std::string_view bytes);

// The bytes, or absent for text that is not a padded base64 encoding.
std::optional<std::string> decode(std::string_view text);

}  // namespace orvane::platform::base64
