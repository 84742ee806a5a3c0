#pragma once
// JSON forms shared by the kit's records: UUIDs in canonical text, URLs as
// their text. Decoding fails with the platform's DecodingError.
#include "Platform/Json.hpp"
#include "Platform/URLComponents.hpp"
#include "Platform/Uuid.hpp"

namespace orvane::remotejson {

// Written upper-case; read in either letter case.
platform::json::Json toJSON(const platform::Uuid& uuid);
platform::Uuid uuidFromJSON(const platform::json::Json& value);

platform::json::Json toJSON(const platform::URL& url);
platform::URL urlFromJSON(const platform::json::Json& value);

}  // namespace orvane::remotejson
