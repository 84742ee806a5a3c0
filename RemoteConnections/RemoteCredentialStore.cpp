/*
 * Keeps each connection's credential as a JSON record in one keychain item, found by service name
 * and connection id. Saving checks the text, encodes it, then updates the item or adds it if there
 * is none; loading reverses this through the parser and fromJSON. A status of "item not found" is
 * an ordinary outcome in all three operations, while any other unsuccessful status becomes a
 * StoreError carrying it.
 */
#include "RemoteConnections/RemoteCredentialStore.hpp"

#include "Platform/Core/Text.hpp"
#include "RemoteConnections/RemoteJSON_p.hpp"

namespace orvane {

namespace json = platform::json;
namespace status = platform::keychainStatus;

namespace {
// These names are part of the stored format. Renaming secretKey would make existing items fail to
// decode; renaming auxiliarySecretKey would make their second secret read as absent.
constexpr const char* secretKey = "secret";
constexpr const char* auxiliarySecretKey = "auxiliarySecret";
}  // namespace

// Text equality here is not byte equality: "é" as one code point equals "e" followed by a
// combining acute accent, although the bytes differ.
bool RemoteCredential::operator==(const RemoteCredential& other) const {
  if (!platform::text::equal(secret, other.secret)) return false;
  // Once presence is known to match, testing one side below is enough to dereference both.
  if (auxiliarySecret.has_value() != other.auxiliarySecret.has_value()) return false;
  return !auxiliarySecret || platform::text::equal(*auxiliarySecret, *other.auxiliarySecret);
}

json::Json RemoteCredential::toJSON() const {
  json::Json object = json::Json::object();
  object[secretKey] = secret;
  if (auxiliarySecret) object[auxiliarySecretKey] = *auxiliarySecret;
  return object;
}

RemoteCredential RemoteCredential::fromJSON(const json::Json& value) {
  RemoteCredential credential;
  credential.secret = json::string(json::required(value, secretKey));
  if (const auto* auxiliary = json::optional(value, auxiliarySecretKey)) credential.auxiliarySecret = json::string(*auxiliary);
  return credential;
}

RemoteCredentialStore::StoreError::StoreError(Kind kind, platform::KeychainStatus status, std::string message)
    : Error(std::move(message)), kind_(kind), status_(status) {}

RemoteCredentialStore::StoreError RemoteCredentialStore::StoreError::keychain(platform::KeychainStatus status) {
  return {Kind::keychain, status,
          "Keychain error " + std::to_string(status) + ": " + platform::keychainStatusDescription(status) + "."};
}

// The status is success because the lookup itself succeeded; callers must use the kind to
// recognise this error.
RemoteCredentialStore::StoreError RemoteCredentialStore::StoreError::invalidData() {
  return {Kind::invalidData, status::success, "The keychain item holds no credential data."};
}

RemoteCredentialStore::RemoteCredentialStore(std::string service)
    : RemoteCredentialStore(std::move(service), platform::systemKeychain()) {}

RemoteCredentialStore::RemoteCredentialStore(std::string service, std::shared_ptr<platform::Keychain> keychain)
    : service_(std::move(service)), keychain_(std::move(keychain)) {}

// Save, load and remove all build the key here, so they agree on the item. The id is lower-case,
// unlike the upper-case form that remotejson writes for UUIDs; changing the case would change the
// account name under which existing items are looked up.
platform::KeychainItemIdentity RemoteCredentialStore::identity(const platform::Uuid& connectionID) const {
  return {service_, connectionID.lowercaseString()};
}

void RemoteCredentialStore::save(const RemoteCredential& credential, const platform::Uuid& connectionID) {
  // JSON holds text only: the encoder would quietly put U+FFFD in place of
  // bytes that are not UTF-8, storing a secret that no longer works.
  if (!platform::text::isValidUTF8(credential.secret) ||
      (credential.auxiliarySecret && !platform::text::isValidUTF8(*credential.auxiliarySecret)))
    throw remotejson::EncodingError("A secret that is not UTF-8 text cannot be stored.");
  const std::string data = json::encode(credential.toJSON());
  const auto item = identity(connectionID);
  // Update comes first because replacing is the case that needs no attributes. Only itemNotFound
  // leads on to add; another status, such as a refusal, throws at once instead of trying to create
  // an item.
  const auto updated = keychain_->update(item, data);
  if (updated == status::success) return;
  if (updated != status::itemNotFound) throw StoreError::keychain(updated);
  // The label lets a person recognise the item in a keyring manager; it
  // names the connection by its id, the only name the store knows.
  const platform::KeychainNewItem attributes{.label = service_ + " (" + item.account + ")",
                                            .accessibility = platform::KeychainAccessibility::afterFirstUnlock};
  const auto added = keychain_->add(item, data, attributes);
  if (added != status::success) throw StoreError::keychain(added);
}

std::optional<RemoteCredential> RemoteCredentialStore::load(const platform::Uuid& connectionID) const {
  const auto found = keychain_->find(identity(connectionID));
  // The order matters: absence is tested before the general failure check, or a connection without
  // a credential would throw instead of returning nothing.
  if (found.status == status::itemNotFound) return std::nullopt;
  if (found.status != status::success) throw StoreError::keychain(found.status);
  if (!found.data) throw StoreError::invalidData();
  // The parser's message quotes the bytes it stopped at, which here are the
  // secret: the failure keeps its kind and says only what went wrong.
  json::Json record;
  try {
    record = json::parse(*found.data);
  } catch (const json::DecodingError& e) {
    throw json::DecodingError(e.kind(), "The keychain item does not hold a JSON credential record.");
  }
  // Outside the try block, so errors about a missing or mistyped field reach the caller with their
  // own message.
  return RemoteCredential::fromJSON(record);
}

void RemoteCredentialStore::remove(const platform::Uuid& connectionID) {
  const auto removed = keychain_->remove(identity(connectionID));
  // Accepting itemNotFound lets a removal be repeated, or run for a connection that never had a
  // credential.
  if (removed != status::success && removed != status::itemNotFound) throw StoreError::keychain(removed);
}

}  // namespace orvane
