/*
 * Converts the creation format to and from its JSON string, using the same raw names in both
 * directions.
 */
#include "Archives/ArchiveJobModels.hpp"

namespace orvane {

namespace json = platform::json;

json::Json toJSON(ArchiveCreationFormat format) { return std::string(rawValue(format)); }

ArchiveCreationFormat archiveCreationFormatFromJSON(const json::Json& value) {
  return json::named(value, fromRawValue<ArchiveCreationFormat>, "ArchiveCreationFormat");
}

}  // namespace orvane
