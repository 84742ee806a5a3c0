#pragma once
// The record that carries one menu click from the Finder extension to the
// main application: schema version, identifier, time, action and context.
// It reads the older schema 1 (a flat path list without context), and knows
// how old it may be and which schema versions it refuses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneActionKit/FinderAction.hpp"
#include "OrvaneActionKit/FinderActionContext.hpp"
#include "Platform/Core/Date.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/Uuid.hpp"

namespace orvane {

class IPCRequest {
 public:
  static constexpr std::int64_t currentSchemaVersion = 2;
  static constexpr double freshnessWindow = 300;  // seconds

  class ValidationError : public Error {
   public:
    enum class Kind { unsupportedSchema, stale };
    static ValidationError unsupportedSchema(std::int64_t version);
    static ValidationError stale();

    Kind kind() const noexcept { return kind_; }
    // The refused version; 0 for `stale`.
    std::int64_t version() const noexcept { return version_; }
    bool operator==(const ValidationError& other) const {
      return kind_ == other.kind_ && (kind_ == Kind::stale || version_ == other.version_);
    }

   private:
    ValidationError(Kind kind, std::int64_t version, std::string message);
    Kind kind_;
    std::int64_t version_;
  };

  IPCRequest(platform::Uuid id, platform::Date timestamp, FinderAction action, FinderActionContext context);
  // Builds the context from a flat path list by the schema-1 rule.
  IPCRequest(platform::Uuid id, platform::Date timestamp, FinderAction action, std::vector<std::string> paths);

  std::int64_t schemaVersion() const { return schemaVersion_; }
  const platform::Uuid& id() const { return id_; }
  platform::Date timestamp() const { return timestamp_; }
  FinderAction action() const { return action_; }
  const FinderActionContext& context() const { return context_; }

  // The selection for batchRename; the target and the selection otherwise.
  std::vector<std::string> paths() const;

  // Whether the time stamp lies less than `freshnessWindow` from the date,
  // before or after it.
  bool isFresh() const;
  bool isFresh(platform::Date relativeTo) const;
  // Throws ValidationError: an unsupported schema first, then staleness.
  void validate(platform::Date relativeTo) const;

  // The JSON text, keys in the order "schemaVersion", "id", "timestamp",
  // "action", "context", "paths". Throws platform::json::EncodingError when
  // a path or option is not valid UTF-8 (JSON could not carry it as itself)
  // or holds U+0000 (a consumer would act on the shorter path before it).
  std::string encoded() const;
  // Throws platform::json::DecodingError, also for a path or option that
  // holds U+0000. Never rejects a schema version.
  static IPCRequest decode(std::string_view jsonText);
  static IPCRequest fromJSON(const platform::json::Json& value);

  // Memberwise over the five stored fields; `paths` takes no part.
  bool operator==(const IPCRequest& other) const;

 private:
  IPCRequest(std::int64_t schemaVersion, platform::Uuid id, platform::Date timestamp, FinderAction action,
             FinderActionContext context);

  std::int64_t schemaVersion_;
  platform::Uuid id_;
  platform::Date timestamp_;
  FinderAction action_;
  FinderActionContext context_;
};

}  // namespace orvane
