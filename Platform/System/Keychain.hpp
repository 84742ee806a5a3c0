#pragma once
// Generic-password items of a keychain: small secret records identified by a
// service and an account. Four calls, each answering with a status:
//   add     creates an item; duplicateItem when one with that identity exists
//   update  replaces an item's data; itemNotFound when there is none
//   find    one item's data; itemNotFound when there is none
//   remove  deletes the item(s) with that identity; itemNotFound when none
// An item in a locked keyring that cannot be unlocked answers
// interactionNotAllowed, never itemNotFound. Data larger than
// maximumItemDataSize is refused before anything is sent (dataTooLarge), as
// is a service, account or label that is not text the keychain keeps
// (invalidParameter): not valid UTF-8, or holding a NUL, which would cut it
// short and name another item.
// Statuses keep the target system's numbers, so that what a caller reports
// reads the same everywhere. A backend never writes a secret to a plain file
// or a log line.
//
// `systemKeychain()` is the desktop's Secret Service (gnome-keyring and the
// like, over D-Bus), items in the default collection. Every call to it ends
// by a deadline: one whose keyring daemon goes away or does not answer in
// time fails with notAvailable. `InMemoryKeychain` is for tests.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

using KeychainStatus = std::int32_t;

namespace keychainStatus {
inline constexpr KeychainStatus success = 0;
inline constexpr KeychainStatus userCanceled = -128;
// A name given to the keychain is not text it keeps.
inline constexpr KeychainStatus invalidParameter = -50;
// No keyring is running, none can be reached, or it went away or did not
// answer in time.
inline constexpr KeychainStatus notAvailable = -25291;
// The keyring refused: wrong password or access denied.
inline constexpr KeychainStatus authFailed = -25293;
inline constexpr KeychainStatus duplicateItem = -25299;
inline constexpr KeychainStatus itemNotFound = -25300;
// The data is larger than the keychain keeps.
inline constexpr KeychainStatus dataTooLarge = -25302;
// The keyring is locked and unlocking it would need a person at a prompt.
inline constexpr KeychainStatus interactionNotAllowed = -25308;
// Any other failure inside the keyring.
inline constexpr KeychainStatus internalComponent = -2070;
}  // namespace keychainStatus

// The largest item data a keychain keeps. A secret record is a few hundred
// bytes; anything near this is a mistake, and far larger data can break the
// connection to the keyring.
inline constexpr std::size_t maximumItemDataSize = 1024 * 1024;

// A sentence saying what a status means, for error messages; never holds a secret.
std::string keychainStatusDescription(KeychainStatus status);

// Whether a keychain keeps `text` as a service, account or label: valid
// UTF-8 without a NUL.
bool isKeychainText(std::string_view text);

struct KeychainItemIdentity {
  std::string service;
  std::string account;

  auto operator<=>(const KeychainItemIdentity&) const = default;
};

// Whether both the service and the account are keychain text.
bool isKeychainIdentity(const KeychainItemIdentity& identity);

// When a new item may be read. The Secret Service has no such classes: an
// item there is readable while its collection is unlocked.
enum class KeychainAccessibility : std::uint8_t { afterFirstUnlock, whenUnlocked };

struct KeychainNewItem {
  std::string label;  // what a keyring manager shows for the item
  KeychainAccessibility accessibility = KeychainAccessibility::whenUnlocked;
};

struct KeychainLookup {
  KeychainStatus status = keychainStatus::success;
  // The item's data when status is success; a keychain may still answer
  // success without data.
  std::optional<std::string> data;
};

class Keychain {
 public:
  virtual ~Keychain() = default;

  virtual KeychainStatus add(const KeychainItemIdentity& identity, std::string_view data, const KeychainNewItem& item) = 0;
  virtual KeychainStatus update(const KeychainItemIdentity& identity, std::string_view data) = 0;
  virtual KeychainLookup find(const KeychainItemIdentity& identity) = 0;
  virtual KeychainStatus remove(const KeychainItemIdentity& identity) = 0;
};

// The Secret Service of the user's session. Every call goes to the keyring
// daemon; when none is reachable every call answers notAvailable. Each
// operation ends within a minute (time for a person at an unlock prompt),
// and at once when the daemon goes away.
std::shared_ptr<Keychain> systemKeychain();
// The same with another deadline for each operation.
std::shared_ptr<Keychain> secretServiceKeychain(std::chrono::milliseconds deadline);

// A keychain in memory, for tests: it behaves like a real one and can be told
// to refuse every call with a status.
class InMemoryKeychain final : public Keychain {
 public:
  struct Item {
    std::optional<std::string> data;
    KeychainNewItem attributes;
  };

  KeychainStatus add(const KeychainItemIdentity& identity, std::string_view data, const KeychainNewItem& item) override;
  KeychainStatus update(const KeychainItemIdentity& identity, std::string_view data) override;
  KeychainLookup find(const KeychainItemIdentity& identity) override;
  KeychainStatus remove(const KeychainItemIdentity& identity) override;

  // From now on every call answers `status` and changes nothing; success
  // makes the keychain work again.
  void refuseEveryCall(KeychainStatus status);
  // Puts an item in place as another program might have left it.
  void plant(const KeychainItemIdentity& identity, Item item);
  std::optional<Item> item(const KeychainItemIdentity& identity) const;

 private:
  mutable std::mutex lock_;
  std::map<KeychainItemIdentity, Item> items_;
  KeychainStatus refusal_ = keychainStatus::success;
};

}  // namespace orvane::platform
