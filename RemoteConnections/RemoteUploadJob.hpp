#pragma once
// The records the main application keeps about uploads: the request (which
// connection, which folder, which local paths, when), the job that carries it
// from queued through running to completed, failed or cancelled, and the
// progress and rate reports it shows. Plain values; nothing here changes a
// job's state. JSON forms as the upload history file stores them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Date.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/RawValue.hpp"
#include "Platform/Core/Uuid.hpp"

namespace orvane {

enum class RemoteUploadState : std::uint8_t { queued, running, completed, failed, cancelled };

template <>
struct RawValueTable<RemoteUploadState> {
  static constexpr std::array<std::string_view, 5> names{"queued", "running", "completed", "failed", "cancelled"};
};

// Queued and running; the other three are finished.
constexpr bool isActive(RemoteUploadState state) {
  return state == RemoteUploadState::queued || state == RemoteUploadState::running;
}

struct RemoteUploadRequest {
  platform::Uuid id;            // also the id of its job
  platform::Uuid connectionID;  // the connection to upload to
  std::string destinationID;    // the folder within it
  std::vector<std::string> sourcePaths;
  platform::Date createdAt;

  bool operator==(const RemoteUploadRequest&) const = default;

  // Every key written and required. Throws remotejson::EncodingError for a
  // date that is not finite.
  platform::json::Json toJSON() const;
  static RemoteUploadRequest fromJSON(const platform::json::Json& value);
};

struct RemoteUploadJob {
  platform::Uuid id;
  RemoteUploadRequest request;
  std::string connectionName;    // for display, as it was when the job was made
  std::string destinationLabel;  // likewise
  RemoteUploadState state = RemoteUploadState::queued;
  std::int64_t completedBytes = 0;
  std::int64_t totalBytes = 0;
  std::int64_t completedItems = 0;
  std::int64_t totalItems = 0;
  std::optional<std::string> message;  // last status or error text

  // A queued job for the request, with its id and all counters at 0.
  static RemoteUploadJob make(RemoteUploadRequest request, std::string connectionName, std::string destinationLabel);

  bool operator==(const RemoteUploadJob&) const = default;

  // "message" only when present. Decoding needs "id", "request" and "state";
  // names default to empty and counters to 0 when missing or null.
  platform::json::Json toJSON() const;
  static RemoteUploadJob fromJSON(const platform::json::Json& value);
};

struct RemoteUploadProgress {
  std::int64_t completedBytes = 0;
  std::int64_t totalBytes = 0;
  std::int64_t completedItems = 0;
  std::int64_t totalItems = 0;

  bool operator==(const RemoteUploadProgress&) const = default;
};

struct RemoteTransferRate {
  double bytesPerSecond = 0;
  std::optional<double> remaining;  // seconds

  // Floating-point equality: a NaN equals nothing.
  bool operator==(const RemoteTransferRate&) const = default;
};

}  // namespace orvane
