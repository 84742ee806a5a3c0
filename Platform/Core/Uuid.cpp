/*
 * Wraps libuuid for making, reading and printing the 16 bytes of a UUID.
 */
#include "Platform/Core/Uuid.hpp"

#include <uuid/uuid.h>

namespace orvane::platform {

Uuid Uuid::random() {
  Uuid u;
  uuid_generate_random(u.bytes.data());
  return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  char buffer[37];
  // uuid_parse needs a NUL-terminated string, which a view does not promise; the size test above
  // makes the copy fill exactly 36 characters.
  text.copy(buffer, 36);
  buffer[36] = '\0';
  Uuid u;
  if (uuid_parse(buffer, u.bytes.data()) != 0) return std::nullopt;
  return u;
}

std::string Uuid::uppercaseString() const {
  char buffer[37];
  uuid_unparse_upper(bytes.data(), buffer);
  return buffer;
}

std::string Uuid::lowercaseString() const {
  char buffer[37];
  uuid_unparse_lower(bytes.data(), buffer);
  return buffer;
}

}  // namespace orvane::platform
