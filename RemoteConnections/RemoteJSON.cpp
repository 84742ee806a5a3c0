/*
 * Converts UUIDs, URLs and dates between their typed and JSON forms for the record types.
 */
#include "RemoteConnections/RemoteJSON_p.hpp"

#include <cmath>

namespace orvane::remotejson {

namespace json = platform::json;

json::Json toJSON(const platform::Uuid& uuid) { return uuid.uppercaseString(); }

platform::Uuid uuidFromJSON(const json::Json& value) { return json::uuid(value); }

json::Json toJSON(const platform::URL& url) { return url.absoluteString(); }

platform::URL urlFromJSON(const json::Json& value) {
  const std::string text = json::string(value);
  auto url = platform::URL::parse(text);
  // Text that is no URL fails with DecodingError, the same type as a wrong JSON type, so callers
  // need one catch for both.
  if (!url) throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, "invalid URL string");
  return *url;
}

json::Json toJSON(platform::Date date) {
  // JSON numbers cannot express NaN or infinity, so both are refused before a value is built.
  if (!std::isfinite(date.secondsSinceReferenceDate))
    throw EncodingError("Unable to encode a date that is not a finite number of seconds in JSON.");
  return date.secondsSinceReferenceDate;
}

platform::Date dateFromJSON(const json::Json& value) { return platform::Date{json::number(value)}; }

}  // namespace orvane::remotejson
