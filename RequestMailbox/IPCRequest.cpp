/*
 * Converts a request to JSON text and back, and judges its age and schema version. Both directions
 * put the context through `unsendable`, so a bad path is stopped at the sender and again at the
 * receiver. Decoding does not judge a request: a caller has to use validate to refuse one for its
 * schema or age. Records without a context, and the constructor taking a flat list, share
 * contextFromPaths.
 */
#include "RequestMailbox/IPCRequest.hpp"

#include <cmath>
#include <optional>

#include "Platform/Core/Text.hpp"

namespace orvane {
namespace {

namespace json = platform::json;

constexpr std::string_view schemaVersionKey = "schemaVersion";
constexpr std::string_view idKey = "id";
constexpr std::string_view timestampKey = "timestamp";
constexpr std::string_view actionKey = "action";
constexpr std::string_view contextKey = "context";
constexpr std::string_view pathsKey = "paths";
// Assumed when a record has no schema version.
constexpr std::int64_t legacySchemaVersion = 1;

// Schema 1 carried only paths: the first is the target, unless the action
// renames a selection or there is nothing at all.
FinderActionContext contextFromPaths(FinderAction action, std::vector<std::string> paths) {
  // For /a, /b, /c the target becomes /a and the selection /b, /c; with batchRename the target
  // stays unset and all three are selected.
  FinderActionContext context;
  if (action != FinderAction::batchRename && !paths.empty()) {
    context.target = paths.front();
    paths.erase(paths.begin());
  }
  context.selection = std::move(paths);
  context.source = FinderActionContext::Source::unknown;
  return context;
}

// Why a text of the context cannot travel in a request, naming it with its
// bytes escaped; absent when every one can. JSON carries only valid UTF-8, so
// a file name that is not (the file system allows any bytes) would arrive as
// another path. A NUL ends a path for every consumer that uses it as a C
// string, which would then act on the shorter path before it.
std::optional<std::string> unsendable(const FinderActionContext& context) {
  const auto fault = [](std::string_view text, std::string_view what) -> std::optional<std::string> {
    const auto named = [&] { return std::string(what) + " \"" + platform::text::escapingControlCharacters(text) + "\""; };
    if (!platform::text::isValidUTF8(text)) return named() + " is not valid UTF-8";
    // NUL is valid UTF-8, so the test above lets it through and it needs one of its own.
    if (text.find('\0') != std::string_view::npos) return named() + " holds a NUL character";
    return std::nullopt;
  };
  std::optional<std::string> found;
  if (context.target) found = fault(*context.target, "the path");
  // Both loops end at the first fault, so the message names one text, looked for in the order
  // target, selection, options.
  for (auto path = context.selection.begin(); !found && path != context.selection.end(); ++path)
    found = fault(*path, "the path");
  for (auto option = context.options.begin(); !found && option != context.options.end(); ++option) {
    found = fault(option->first, "the option");
    if (!found) found = fault(option->second, "the value of the option");
  }
  return found;
}

// A length of 1 means `out` holds just the opening brace, so the first member gets no comma. The
// text must therefore start as "{". Keys are written unescaped, which suits the plain constants
// above.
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

// Takes the version as given, for decoded records; the public constructors stamp the current one.
IPCRequest::IPCRequest(std::int64_t schemaVersion, platform::Uuid id, platform::Date timestamp, FinderAction action,
                       FinderActionContext context)
    : schemaVersion_(schemaVersion), id_(id), timestamp_(timestamp), action_(action), context_(std::move(context)) {}

IPCRequest::IPCRequest(platform::Uuid id, platform::Date timestamp, FinderAction action, FinderActionContext context)
    : IPCRequest(currentSchemaVersion, id, timestamp, action, std::move(context)) {}

// Even with a flat list the request is stamped with the current schema, since its context is built
// here.
IPCRequest::IPCRequest(platform::Uuid id, platform::Date timestamp, FinderAction action, std::vector<std::string> paths)
    : IPCRequest(currentSchemaVersion, id, timestamp, action, contextFromPaths(action, std::move(paths))) {}

std::vector<std::string> IPCRequest::paths() const {
  return action_ == FinderAction::batchRename ? context_.selection : context_.relevantPaths();
}

bool IPCRequest::isFresh() const { return isFresh(platform::Date::now()); }

bool IPCRequest::isFresh(platform::Date relativeTo) const {
  // The bound is exclusive: 299 seconds early or late is fresh, exactly 300 is not.
  return std::fabs(relativeTo.timeIntervalSince(timestamp_)) < freshnessWindow;
}

void IPCRequest::validate(platform::Date relativeTo) const {
  // Only newer schemas are refused: with 2 as current, 3 throws and 1 passes.
  if (schemaVersion_ > currentSchemaVersion) throw ValidationError::unsupportedSchema(schemaVersion_);
  if (!isFresh(relativeTo)) throw ValidationError::stale();
}

std::string IPCRequest::encoded() const {
  if (const auto fault = unsendable(context_)) throw json::EncodingError("the request is not sent: " + *fault);
  std::string out = "{";
  appendMember(out, schemaVersionKey, schemaVersion_);
  appendMember(out, idKey, id_.uppercaseString());
  appendMember(out, timestampKey, timestamp_.secondsSinceReferenceDate);
  appendMember(out, actionKey, toJSON(action_));
  appendMember(out, contextKey, context_.toJSON());
  // Repeats what the context already tells; fromJSON turns to this list only when it finds no
  // context.
  appendMember(out, pathsKey, paths());
  out += '}';
  return out;
}

IPCRequest IPCRequest::decode(std::string_view jsonText) { return fromJSON(json::parse(jsonText)); }

IPCRequest IPCRequest::fromJSON(const json::Json& value) {
  std::int64_t schemaVersion = legacySchemaVersion;
  if (const auto* version = json::optional(value, schemaVersionKey)) schemaVersion = json::integer<std::int64_t>(*version);

  const platform::Uuid id = json::uuid(json::required(value, idKey));
  // Reads the same unit that encoded() writes, seconds since the reference date.
  const platform::Date timestamp{json::number(json::required(value, timestampKey))};
  const FinderAction action = finderActionFromJSON(json::required(value, actionKey));

  FinderActionContext context;
  if (const auto* object = json::optional(value, contextKey)) {
    context = FinderActionContext::fromJSON(*object);
  } else {
    // With neither a context nor paths the list stays empty, which gives a request without target
    // or selection instead of an error.
    std::vector<std::string> paths;
    if (const auto* list = json::optional(value, pathsKey)) paths = json::stringArray(*list);
    context = contextFromPaths(action, std::move(paths));
  }
  // Placed after both branches so that flat lists are checked too. A JSON escape can produce a NUL
  // even though the text itself holds none.
  if (const auto fault = unsendable(context))
    throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, "the request is corrupt: " + *fault);
  // Keeps the version that was read, so encoding a schema 1 record again writes 1, though now with
  // a context.
  return IPCRequest(schemaVersion, id, timestamp, action, std::move(context));
}

bool IPCRequest::operator==(const IPCRequest& other) const {
  return schemaVersion_ == other.schemaVersion_ && id_ == other.id_ && timestamp_ == other.timestamp_ &&
         action_ == other.action_ && context_ == other.context_;
}

}  // namespace orvane
