#pragma once
// One file operation carried out for a Finder menu action, as a value: what
// was asked, on which paths, how far it got, how it ended, what it produced
// and the data needed to undo it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneActionKit/FinderAction.hpp"
#include "Platform/Core/Date.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/RawValue.hpp"
#include "Platform/Core/Uuid.hpp"

namespace orvane {

enum class OperationState : std::uint8_t { queued, running, succeeded, failed, cancelled, interrupted };

template <>
struct RawValueTable<OperationState> {
  static constexpr std::array<std::string_view, 6> names{"queued",    "running",   "succeeded",
                                                         "failed",    "cancelled", "interrupted"};
};

// Succeeded, failed, cancelled and interrupted operations are finished.
constexpr bool isFinished(OperationState state) {
  return state != OperationState::queued && state != OperationState::running;
}

struct OperationSnapshot {
  platform::Uuid id;
  FinderAction action = FinderAction::ping;
  std::string title;
  platform::Date createdAt;
  platform::Date updatedAt;
  OperationState state = OperationState::queued;
  double progress = 0;  // 0 to 1
  bool cancellationRequested = false;
  std::vector<std::string> inputPaths;
  std::vector<std::string> outputPaths;
  std::int64_t itemCount = 0;
  std::optional<std::string> failureMessage;
  std::optional<std::string> undoPayload;  // bytes

  // All thirteen fields; texts by canonical equivalence.
  bool operator==(const OperationSnapshot& other) const;

  // One JSON object with the keys in field order, named as the fields;
  // "failureMessage" and "undoPayload" only when present. Dates are seconds
  // since the reference date, the undo payload is base64, as the platform's
  // JSON encoder writes them by default.
  std::string encoded() const;
  // Every key but "failureMessage" and "undoPayload" is required (missing or
  // null: absent); a wrong type, an unknown action or state name, a bad UUID
  // or base64 text is a json::DecodingError.
  static OperationSnapshot decode(std::string_view jsonText);
  static OperationSnapshot fromJSON(const platform::json::Json& value);
};

}  // namespace orvane
