// The system keychain over the Secret Service (libsecret). One item per
// identity, found by the two attributes "service" and "account" of our own
// schema, stored in the default collection ("login" on a usual desktop).
//
// The Secret Service has no add-only or update-only call: storing replaces an
// item with the same attributes. Add and update therefore look first, which
// is not atomic; callers that need both already tolerate that race.
#include <libsecret/secret.h>

#include <memory>

#include "Platform/Keychain.hpp"

namespace orvane::platform {

namespace {

constexpr const char* serviceAttribute = "service";
constexpr const char* accountAttribute = "account";
constexpr const char* contentType = "application/octet-stream";

const SecretSchema* itemSchema() {
  static const SecretSchema schema = {
      "org.orvane.GenericPassword",
      SECRET_SCHEMA_NONE,
      {{serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
       {accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ObjectListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ObjectListFree>;

// Borrows the identity's strings: the table must not outlive it.
AttributesPtr attributes(const KeychainItemIdentity& identity) {
  AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>(serviceAttribute), const_cast<char*>(identity.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>(accountAttribute), const_cast<char*>(identity.account.c_str()));
  return table;
}

// What a failed call means for the caller. Failing to reach the bus or the
// service on it means no keyring is running; the daemon's own refusals keep
// their meaning; anything else is the keyring's failure.
KeychainStatus statusFor(const GError& error) {
  if (error.domain == SECRET_ERROR) {
    if (error.code == SECRET_ERROR_IS_LOCKED) return keychainStatus::interactionNotAllowed;
    if (error.code == SECRET_ERROR_NO_SUCH_OBJECT) return keychainStatus::itemNotFound;
    if (error.code == SECRET_ERROR_ALREADY_EXISTS) return keychainStatus::duplicateItem;
    return keychainStatus::internalComponent;
  }
  if (error.domain == G_DBUS_ERROR) {
    switch (error.code) {
      case G_DBUS_ERROR_ACCESS_DENIED:
      case G_DBUS_ERROR_AUTH_FAILED: return keychainStatus::authFailed;
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_FILE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID: return keychainStatus::notAvailable;
      default: return keychainStatus::internalComponent;
    }
  }
  if (error.domain == G_IO_ERROR) {
    // A prompt that was dismissed, or a call given up on.
    if (error.code == G_IO_ERROR_CANCELLED) return keychainStatus::userCanceled;
    // Connecting to the session bus failed (no address, no socket, refused).
    return keychainStatus::notAvailable;
  }
  return keychainStatus::internalComponent;
}

class SecretServiceKeychain final : public Keychain {
 public:
  KeychainStatus add(const KeychainItemIdentity& identity, std::string_view data, const KeychainNewItem& item) override {
    const auto existing = search(identity);
    if (existing.status != keychainStatus::success) return existing.status;
    if (existing.found) return keychainStatus::duplicateItem;
    return store(identity, data, item.label);
  }

  KeychainStatus update(const KeychainItemIdentity& identity, std::string_view data) override {
    const auto existing = search(identity);
    if (existing.status != keychainStatus::success) return existing.status;
    if (!existing.found) return keychainStatus::itemNotFound;
    return store(identity, data, existing.label);
  }

  KeychainLookup find(const KeychainItemIdentity& identity) override {
    const auto table = attributes(identity);
    GError* raw = nullptr;
    const ValuePtr value(secret_password_lookupv_binary_sync(itemSchema(), table.get(), nullptr, &raw));
    const ErrorPtr error(raw);
    if (error) return {statusFor(*error), std::nullopt};
    if (!value) return {absentOrLocked(identity), std::nullopt};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (!bytes) return {keychainStatus::success, std::nullopt};
    return {keychainStatus::success, std::string(bytes, length)};
  }

  KeychainStatus remove(const KeychainItemIdentity& identity) override {
    const auto table = attributes(identity);
    GError* raw = nullptr;
    const bool removed = secret_password_clearv_sync(itemSchema(), table.get(), nullptr, &raw);
    const ErrorPtr error(raw);
    if (error) return statusFor(*error);
    return removed ? keychainStatus::success : absentOrLocked(identity);
  }

 private:
  struct Existing {
    KeychainStatus status = keychainStatus::success;
    bool found = false;
    std::string label;
  };

  static Existing search(const KeychainItemIdentity& identity) {
    const auto table = attributes(identity);
    GError* raw = nullptr;
    const ItemListPtr items(
        secret_password_searchv_sync(itemSchema(), table.get(), SECRET_SEARCH_ALL, nullptr, &raw));
    const ErrorPtr error(raw);
    if (error) return {statusFor(*error)};
    if (!items) return {};
    Existing existing{keychainStatus::success, true, {}};
    if (gchar* label = secret_retrievable_get_label(static_cast<SecretRetrievable*>(items->data))) {
      existing.label = label;
      g_free(label);
    }
    return existing;
  }

  // Looking up or clearing gives "nothing", without an error, both when
  // there is no item and when the item's collection is locked and could not
  // be unlocked (no prompt could be shown, or it was dismissed). Only the
  // first is item-not-found: a locked item must not read as absent, nor a
  // removal that left it in place as done.
  static KeychainStatus absentOrLocked(const KeychainItemIdentity& identity) {
    const auto existing = search(identity);
    if (existing.status != keychainStatus::success) return existing.status;
    return existing.found ? keychainStatus::interactionNotAllowed : keychainStatus::itemNotFound;
  }

  static KeychainStatus store(const KeychainItemIdentity& identity, std::string_view data, const std::string& label) {
    const auto table = attributes(identity);
    const ValuePtr value(secret_value_new(data.data(), static_cast<gssize>(data.size()), contentType));
    GError* raw = nullptr;
    const bool stored = secret_password_storev_binary_sync(itemSchema(), table.get(), SECRET_COLLECTION_DEFAULT,
                                                           label.c_str(), value.get(), nullptr, &raw);
    const ErrorPtr error(raw);
    if (error) return statusFor(*error);
    return stored ? keychainStatus::success : keychainStatus::internalComponent;
  }
};

}  // namespace

std::shared_ptr<Keychain> systemKeychain() {
  static const std::shared_ptr<Keychain> keychain = std::make_shared<SecretServiceKeychain>();
  return keychain;
}

}  // namespace orvane::platform
