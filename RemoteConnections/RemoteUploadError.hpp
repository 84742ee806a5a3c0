#pragma once
// The errors of the remote kit. Six cases carry a message that is handed back
// unchanged; four have fixed texts, looked up in the application's strings
// with the English text as the key; `sourceMissing` formats its path into one.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Core/Error.hpp"

namespace orvane {

class RemoteUploadError : public Error {
 public:
  enum class Kind : std::uint8_t {
    sourceMissing,
    unsupported,
    authentication,
    permission,
    transport,
    certificate,
    hostKey,
    connectionMissing,
    connectionDisabled,
    emptySelection,
    credentialsMissing,
  };

  static constexpr std::string_view sourceMissingFormat = "The source no longer exists: %@";
  static constexpr std::string_view connectionMissingText = "The remote connection no longer exists.";
  static constexpr std::string_view connectionDisabledText = "The remote connection is disabled.";
  static constexpr std::string_view emptySelectionText = "Select at least one file or folder to upload.";
  static constexpr std::string_view credentialsMissingText = "Credentials are missing.";

  static RemoteUploadError sourceMissing(std::string path) { return {Kind::sourceMissing, std::move(path)}; }
  static RemoteUploadError unsupported(std::string message) { return {Kind::unsupported, std::move(message)}; }
  static RemoteUploadError authentication(std::string message) { return {Kind::authentication, std::move(message)}; }
  static RemoteUploadError permission(std::string message) { return {Kind::permission, std::move(message)}; }
  static RemoteUploadError transport(std::string message) { return {Kind::transport, std::move(message)}; }
  static RemoteUploadError certificate(std::string message) { return {Kind::certificate, std::move(message)}; }
  static RemoteUploadError hostKey(std::string message) { return {Kind::hostKey, std::move(message)}; }
  static RemoteUploadError connectionMissing() { return {Kind::connectionMissing, {}}; }
  static RemoteUploadError connectionDisabled() { return {Kind::connectionDisabled, {}}; }
  static RemoteUploadError emptySelection() { return {Kind::emptySelection, {}}; }
  static RemoteUploadError credentialsMissing() { return {Kind::credentialsMissing, {}}; }

  Kind kind() const noexcept { return kind_; }
  // The path of `sourceMissing` or the message of a message-carrying case;
  // empty for the fixed-text cases.
  const std::string& payload() const noexcept { return payload_; }

  // The user-facing text; always present. Same as what().
  const std::string& errorDescription() const noexcept { return message(); }
  // Only transport failures are worth trying again.
  bool isRetryable() const noexcept { return kind_ == Kind::transport; }

 private:
  RemoteUploadError(Kind kind, std::string payload);
  Kind kind_;
  std::string payload_;
};

}  // namespace orvane
