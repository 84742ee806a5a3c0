#pragma once
// The secrets of a connection, kept apart from it in the system keychain: one
// generic-password item per connection, whose service is the store's and
// whose account is the connection's id in lower-case text, holding a small
// JSON record. The store holds no lock and no cache; every call goes to the
// keychain.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Error.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/Uuid.hpp"
#include "Platform/System/Keychain.hpp"

namespace orvane {

struct RemoteCredential {
  std::string secret;
  // A second secret where the authentication method needs one.
  std::optional<std::string> auxiliarySecret;

  // Both fields, texts by canonical equivalence; absent equals absent.
  bool operator==(const RemoteCredential& other) const;

  // {"secret": ..., "auxiliarySecret": ...}, the second only when present.
  platform::json::Json toJSON() const;
  // A missing or null "auxiliarySecret" is absent; unknown keys are ignored.
  // Throws DecodingError when "secret" is missing or a value has the wrong type.
  static RemoteCredential fromJSON(const platform::json::Json& value);
};

class RemoteCredentialStore {
 public:
  class StoreError : public Error {
   public:
    enum class Kind : std::uint8_t {
      keychain,     // the keychain answered a status the operation does not accept
      invalidData,  // a load succeeded but gave no data
    };
    static StoreError keychain(platform::KeychainStatus status);
    static StoreError invalidData();

    Kind kind() const noexcept { return kind_; }
    // The keychain's status, unchanged; 0 for invalidData.
    platform::KeychainStatus status() const noexcept { return status_; }

   private:
    StoreError(Kind kind, platform::KeychainStatus status, std::string message);
    Kind kind_;
    platform::KeychainStatus status_;
  };

  // On the system keychain. Touches nothing yet.
  explicit RemoteCredentialStore(std::string service);
  RemoteCredentialStore(std::string service, std::shared_ptr<platform::Keychain> keychain);

  const std::string& service() const noexcept { return service_; }

  // Creates or replaces the connection's item. A new item is readable after
  // the first unlock; replacing changes only the data. A secret that is not
  // UTF-8 text fails with remotejson::EncodingError. A failure leaves any
  // earlier item as it was.
  void save(const RemoteCredential& credential, const platform::Uuid& connectionID);
  // The stored credential, or absent when there is no item. A record that
  // does not decode fails with the decoder's DecodingError.
  std::optional<RemoteCredential> load(const platform::Uuid& connectionID) const;
  // Deletes the connection's item; there being none is fine.
  void remove(const platform::Uuid& connectionID);

 private:
  platform::KeychainItemIdentity identity(const platform::Uuid& connectionID) const;

  std::string service_;
  std::shared_ptr<platform::Keychain> keychain_;
};

}  // namespace orvane
