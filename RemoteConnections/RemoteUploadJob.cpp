/*
 * Converts upload requests and jobs to JSON objects and back, and builds a new job from a request.
 * A job holds its request as a nested object, so the job's converters call those of the request.
 * Writing and reading share the key constants, which keeps the two directions in step. Reading
 * takes what a record cannot do without through json::required, and the rest through helpers that
 * supply a default.
 */
#include "RemoteConnections/RemoteUploadJob.hpp"

#include "RemoteConnections/RemoteJSON_p.hpp"

namespace orvane {

namespace json = platform::json;

namespace {

// These strings are the stored format. Changing one makes existing files fail to decode where the
// key is required, and silently lose the value where it has a default.
constexpr const char* idKey = "id";
constexpr const char* connectionIDKey = "connectionID";
constexpr const char* destinationIDKey = "destinationID";
constexpr const char* sourcePathsKey = "sourcePaths";
constexpr const char* createdAtKey = "createdAt";

constexpr const char* requestKey = "request";
constexpr const char* connectionNameKey = "connectionName";
constexpr const char* destinationLabelKey = "destinationLabel";
constexpr const char* stateKey = "state";
constexpr const char* completedBytesKey = "completedBytes";
constexpr const char* totalBytesKey = "totalBytes";
constexpr const char* completedItemsKey = "completedItems";
constexpr const char* totalItemsKey = "totalItems";
constexpr const char* messageKey = "message";

// The default stands in only for an absent value. One that is present still goes through
// json::string, so its type is not ignored.
std::string stringOrEmpty(const json::Json& object, const char* key) {
  const auto* value = json::optional(object, key);
  return value ? json::string(*value) : std::string();
}

std::int64_t countOrZero(const json::Json& object, const char* key) {
  const auto* value = json::optional(object, key);
  return value ? json::integer<std::int64_t>(*value) : 0;
}

}  // namespace

json::Json RemoteUploadRequest::toJSON() const {
  json::Json object = json::Json::object();
  object[idKey] = remotejson::toJSON(id);
  object[connectionIDKey] = remotejson::toJSON(connectionID);
  object[destinationIDKey] = destinationID;
  object[sourcePathsKey] = sourcePaths;
  object[createdAtKey] = remotejson::toJSON(createdAt);
  return object;
}

RemoteUploadRequest RemoteUploadRequest::fromJSON(const json::Json& value) {
  RemoteUploadRequest request;
  // No key has a fallback here. A decoding error in a request also ends the decoding of the job
  // around it, and with it the load of the whole history.
  request.id = remotejson::uuidFromJSON(json::required(value, idKey));
  request.connectionID = remotejson::uuidFromJSON(json::required(value, connectionIDKey));
  request.destinationID = json::string(json::required(value, destinationIDKey));
  request.sourcePaths = json::stringArray(json::required(value, sourcePathsKey));
  request.createdAt = remotejson::dateFromJSON(json::required(value, createdAtKey));
  return request;
}

RemoteUploadJob RemoteUploadJob::make(RemoteUploadRequest request, std::string connectionName,
                                      std::string destinationLabel) {
  RemoteUploadJob job;
  // Taken before the request is moved from on the next line; the other order would read a
  // moved-from object.
  job.id = request.id;
  job.request = std::move(request);
  job.connectionName = std::move(connectionName);
  job.destinationLabel = std::move(destinationLabel);
  return job;
}

json::Json RemoteUploadJob::toJSON() const {
  json::Json object = json::Json::object();
  object[idKey] = remotejson::toJSON(id);
  object[requestKey] = request.toJSON();
  object[connectionNameKey] = connectionName;
  object[destinationLabelKey] = destinationLabel;
  // Stored by name, such as "queued", so the numeric values of the enumerators are not part of the
  // file format.
  object[stateKey] = rawValue(state);
  object[completedBytesKey] = completedBytes;
  object[totalBytesKey] = totalBytes;
  object[completedItemsKey] = completedItems;
  object[totalItemsKey] = totalItems;
  // An absent message writes no key while an empty one writes an empty string, so the two remain
  // distinct when read back.
  if (message) object[messageKey] = *message;
  return object;
}

RemoteUploadJob RemoteUploadJob::fromJSON(const json::Json& value) {
  RemoteUploadJob job;
  // The job's id and its request's id are stored separately and not compared here; make() is what
  // sets them equal.
  job.id = remotejson::uuidFromJSON(json::required(value, idKey));
  job.request = RemoteUploadRequest::fromJSON(json::required(value, requestKey));
  job.connectionName = stringOrEmpty(value, connectionNameKey);
  job.destinationLabel = stringOrEmpty(value, destinationLabelKey);
  // The state has no default: a finished job taken for a queued one would count as active and stay
  // through clearingFinished.
  job.state = json::named(json::required(value, stateKey), fromRawValue<RemoteUploadState>, "RemoteUploadState");
  job.completedBytes = countOrZero(value, completedBytesKey);
  job.totalBytes = countOrZero(value, totalBytesKey);
  job.completedItems = countOrZero(value, completedItemsKey);
  job.totalItems = countOrZero(value, totalItemsKey);
  if (const auto* message = json::optional(value, messageKey)) job.message = json::string(*message);
  return job;
}

}  // namespace orvane
