/*
 * Compares operation snapshots and turns them into JSON and back. encoded() and fromJSON() must
 * agree on key names and value forms, and decode() merely parses the text before handing it to
 * fromJSON(). A new field therefore has to be added to the comparison, the writer and the reader
 * together. If it is read through required(), records written without that key no longer decode.
 */
#include "OrvaneActionKit/OperationSnapshot.hpp"

#include "Platform/Core/Base64.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane {
namespace {

namespace json = platform::json;
using json::DecodingError;

bool equalTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // The sizes must match before the loop, which indexes b by the length of a. Order counts: the
  // same paths in another sequence are unequal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!platform::text::equal(a[i], b[i])) return false;
  return true;
}

}  // namespace

bool OperationSnapshot::operator==(const OperationSnapshot& other) const {
  // Presence is compared first, so when this message exists and the second half runs, the other
  // one exists too and may be dereferenced. Two absent messages are equal.
  const bool sameMessage = failureMessage.has_value() == other.failureMessage.has_value() &&
                           (!failureMessage || platform::text::equal(*failureMessage, *other.failureMessage));
  // The undo payload is compared as raw bytes, since it is not text and canonical equivalence has
  // no meaning for it.
  return id == other.id && action == other.action && platform::text::equal(title, other.title) &&
         createdAt == other.createdAt && updatedAt == other.updatedAt && state == other.state &&
         progress == other.progress && cancellationRequested == other.cancellationRequested &&
         equalTexts(inputPaths, other.inputPaths) && equalTexts(outputPaths, other.outputPaths) &&
         itemCount == other.itemCount && sameMessage && undoPayload == other.undoPayload;
}

std::string OperationSnapshot::encoded() const {
  // An ordered object keeps the keys in field order (a plain one sorts them).
  nlohmann::ordered_json object;
  object["id"] = id.uppercaseString();
  object["action"] = rawValue(action);
  object["title"] = title;
  object["createdAt"] = createdAt.secondsSinceReferenceDate;
  object["updatedAt"] = updatedAt.secondsSinceReferenceDate;
  object["state"] = rawValue(state);
  object["progress"] = progress;
  object["cancellationRequested"] = cancellationRequested;
  object["inputPaths"] = inputPaths;
  object["outputPaths"] = outputPaths;
  object["itemCount"] = itemCount;
  if (failureMessage) object["failureMessage"] = *failureMessage;
  // The payload may hold bytes that are not valid UTF-8. Written directly, they would be replaced
  // by U+FFFD in the dump below and the undo data would be lost; base64 is plain ASCII and passes
  // unchanged.
  if (undoPayload) object["undoPayload"] = platform::base64::encode(*undoPayload);
  // Paths from the file system may hold ill-formed UTF-8: a history record writes U+FFFD.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

OperationSnapshot OperationSnapshot::decode(std::string_view jsonText) { return fromJSON(json::parse(jsonText)); }

// Keys are read in field order, so with several bad values the first one decides the error. The
// snapshot is local until the return, so a caller never receives a half-filled one.
OperationSnapshot OperationSnapshot::fromJSON(const json::Json& value) {
  OperationSnapshot snapshot;
  snapshot.id = json::uuid(json::required(value, "id"));
  snapshot.action = json::named(json::required(value, "action"), fromRawValue<FinderAction>, "FinderAction");
  snapshot.title = json::string(json::required(value, "title"));
  snapshot.createdAt = platform::Date{json::number(json::required(value, "createdAt"))};
  snapshot.updatedAt = platform::Date{json::number(json::required(value, "updatedAt"))};
  snapshot.state = json::named(json::required(value, "state"), fromRawValue<OperationState>, "OperationState");
  snapshot.progress = json::number(json::required(value, "progress"));
  snapshot.cancellationRequested = json::boolean(json::required(value, "cancellationRequested"));
  snapshot.inputPaths = json::stringArray(json::required(value, "inputPaths"));
  snapshot.outputPaths = json::stringArray(json::required(value, "outputPaths"));
  snapshot.itemCount = json::integer<std::int64_t>(json::required(value, "itemCount"));
  // An absent key gives a null pointer and leaves the member without a value, which differs from a
  // present but empty message.
  if (const auto* message = json::optional(value, "failureMessage")) snapshot.failureMessage = json::string(*message);
  if (const auto* payload = json::optional(value, "undoPayload")) {
    auto bytes = platform::base64::decode(json::string(*payload));
    // Invalid base64 fails the whole record instead of dropping the payload, so damaged undo data
    // is not mistaken for an operation that has none.
    if (!bytes) throw DecodingError(DecodingError::Kind::dataCorrupted, "the undo payload is not valid base64");
    snapshot.undoPayload = std::move(*bytes);
  }
  return snapshot;
}

}  // namespace orvane
