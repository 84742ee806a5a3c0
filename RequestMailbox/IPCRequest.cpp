#include "RequestMailbox/IPCRequest.hpp"

#include <cmath>

#include "Platform/TextDecoding.hpp"

namespace orvane {
namespace {

namespace json = platform::json;

constexpr std::string_view schemaVersionKey = "schemaVersion";
constexpr std::string_view idKey = "id";
constexpr std::string_view timestampKey = "timestamp";
constexpr std::string_view actionKey = "action";
constexpr std::string_view contextKey = "context";
constexpr std::string_view pathsKey = "paths";
constexpr std::int64_t legacySchemaVersion = 1;

// Schema 1 carried only paths: the first is the target, unless the action
// renames a selection or there is nothing at all.
FinderActionContext contextFromPaths(FinderAction action, std::vector<std::string> paths) {
  FinderActionContext context;
  if (action != FinderAction::batchRename && !paths.empty()) {
    context.target = paths.front();
    paths.erase(paths.begin());
  }
  context.selection = std::move(paths);
  context.source = FinderActionContext::Source::unknown;
  return context;
}

// JSON carries only valid UTF-8. A file name that is not (the file system
// allows any bytes) would arrive as another path, so such a request is
// refused, naming the path with its bad bytes shown as U+FFFD.
void requireUTF8(std::string_view text, std::string_view what) {
  if (!platform::text::isValidUTF8(text))
    throw json::EncodingError("the request is not sent: " + std::string(what) + " \"" +
                              platform::text::decodeUTF8Repairing(text) + "\" is not valid UTF-8");
}

void requireUTF8(const FinderActionContext& context) {
  if (context.target) requireUTF8(*context.target, "the path");
  for (const auto& path : context.selection) requireUTF8(path, "the path");
  for (const auto& [key, value] : context.options) {
    requireUTF8(key, "the option");
    requireUTF8(value, "the value of the option");
  }
}

void appendMember(std::string& out, std::string_view key, const json::Json& value) {
  out += out.size() == 1 ? "\"" : ",\"";
  out += key;
  out += "\":";
  out += json::encode(value);
}

}  // namespace

IPCRequest::ValidationError::ValidationError(Kind kind, std::int64_t version, std::string message)
    : Error(std::move(message)), kind_(kind), version_(version) {}

IPCRequest::ValidationError IPCRequest::ValidationError::unsupportedSchema(std::int64_t version) {
  return ValidationError(Kind::unsupportedSchema, version, "unsupported request schema " + std::to_string(version));
}

IPCRequest::ValidationError IPCRequest::ValidationError::stale() {
  return ValidationError(Kind::stale, 0, "stale request");
}

IPCRequest::IPCRequest(std::int64_t schemaVersion, platform::Uuid id, platform::Date timestamp, FinderAction action,
                       FinderActionContext context)
    : schemaVersion_(schemaVersion), id_(id), timestamp_(timestamp), action_(action), context_(std::move(context)) {}

IPCRequest::IPCRequest(platform::Uuid id, platform::Date timestamp, FinderAction action, FinderActionContext context)
    : IPCRequest(currentSchemaVersion, id, timestamp, action, std::move(context)) {}

IPCRequest::IPCRequest(platform::Uuid id, platform::Date timestamp, FinderAction action, std::vector<std::string> paths)
    : IPCRequest(currentSchemaVersion, id, timestamp, action, contextFromPaths(action, std::move(paths))) {}

std::vector<std::string> IPCRequest::paths() const {
  return action_ == FinderAction::batchRename ? context_.selection : context_.relevantPaths();
}

bool IPCRequest::isFresh() const { return isFresh(platform::Date::now()); }

bool IPCRequest::isFresh(platform::Date relativeTo) const {
  return std::fabs(relativeTo.timeIntervalSince(timestamp_)) < freshnessWindow;
}

void IPCRequest::validate(platform::Date relativeTo) const {
  if (schemaVersion_ > currentSchemaVersion) throw ValidationError::unsupportedSchema(schemaVersion_);
  if (!isFresh(relativeTo)) throw ValidationError::stale();
}

std::string IPCRequest::encoded() const {
  requireUTF8(context_);
  std::string out = "{";
  appendMember(out, schemaVersionKey, schemaVersion_);
  appendMember(out, idKey, id_.uppercaseString());
  appendMember(out, timestampKey, timestamp_.secondsSinceReferenceDate);
  appendMember(out, actionKey, toJSON(action_));
  appendMember(out, contextKey, context_.toJSON());
  appendMember(out, pathsKey, paths());
  out += '}';
  return out;
}

IPCRequest IPCRequest::decode(std::string_view jsonText) { return fromJSON(json::parse(jsonText)); }

IPCRequest IPCRequest::fromJSON(const json::Json& value) {
  std::int64_t schemaVersion = legacySchemaVersion;
  if (const auto* version = json::optional(value, schemaVersionKey)) schemaVersion = json::integer<std::int64_t>(*version);

  const platform::Uuid id = json::uuid(json::required(value, idKey));
  const platform::Date timestamp{json::number(json::required(value, timestampKey))};
  const FinderAction action = finderActionFromJSON(json::required(value, actionKey));

  if (const auto* context = json::optional(value, contextKey))
    return IPCRequest(schemaVersion, id, timestamp, action, FinderActionContext::fromJSON(*context));
  std::vector<std::string> paths;
  if (const auto* list = json::optional(value, pathsKey)) paths = json::stringArray(*list);
  return IPCRequest(schemaVersion, id, timestamp, action, contextFromPaths(action, std::move(paths)));
}

bool IPCRequest::operator==(const IPCRequest& other) const {
  return schemaVersion_ == other.schemaVersion_ && id_ == other.id_ && timestamp_ == other.timestamp_ &&
         action_ == other.action_ && context_ == other.context_;
}

}  // namespace orvane
