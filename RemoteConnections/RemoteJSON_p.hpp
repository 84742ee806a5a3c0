#pragma once
// JSON forms shared by the kit's records: UUIDs in canonical text, URLs as
// their text. Decoding fails with the platform's DecodingError.
#include "Platform/Core/Date.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/URLComponents.hpp"
#include "Platform/Core/Uuid.hpp"

namespace orvane::remotejson {

// Written upper-case; read in either letter case.
platform::json::Json toJSON(const platform::Uuid& uuid);
platform::Uuid uuidFromJSON(const platform::json::Json& value);

platform::json::Json toJSON(const platform::URL& url);
platform::URL urlFromJSON(const platform::json::Json& value);

// What encoding a value JSON cannot hold fails with.
class EncodingError : public Error {
 public:
  using Error::Error;
};

// Seconds since the reference date as a number. A date that is not finite
// has no JSON form: EncodingError, so that nothing is written for it.
platform::json::Json toJSON(platform::Date date);
platform::Date dateFromJSON(const platform::json::Json& value);

}  // namespace orvane::remotejson
