/*
 * Describes keychain statuses in words, tests whether names are acceptable, and implements the
 * in-memory keychain as a mutex-guarded map from identity to item. Its four keychain calls keep
 * one order: take the lock, answer the set refusal if there is one, check names and any data size,
 * and only then use the map, so a failing call changes no item. plant and item pass over the
 * refusal and the checks, which lets a test arrange and inspect items while calls are being
 * refused.
 */
#include "Platform/System/Keychain.hpp"

#include "Platform/Core/Text.hpp"

namespace orvane::platform {

std::string keychainStatusDescription(KeychainStatus status) {
  switch (status) {
    case keychainStatus::success: return "no error";
    case keychainStatus::userCanceled: return "the request was cancelled at the keyring's prompt";
    case keychainStatus::invalidParameter: return "a service, account or label is not text the keyring keeps";
    case keychainStatus::notAvailable:
      return "the keyring is not available: no keyring daemon of this session answered";
    case keychainStatus::authFailed: return "the keyring refused access";
    case keychainStatus::duplicateItem: return "the item already exists";
    case keychainStatus::itemNotFound: return "the item could not be found";
    case keychainStatus::dataTooLarge: return "the data is too large for the keyring";
    case keychainStatus::interactionNotAllowed: return "the keyring is locked and cannot be unlocked without a prompt";
    case keychainStatus::internalComponent: return "the keyring failed";
    // KeychainStatus is a plain integer, so a number outside the named constants, such as 1, can
    // arrive here.
    default: return "the keyring answered with an unknown status";
  }
}

bool isKeychainText(std::string_view text) {
  return text.find('\0') == std::string_view::npos && text::isValidUTF8(text);
}

bool isKeychainIdentity(const KeychainItemIdentity& identity) {
  return isKeychainText(identity.service) && isKeychainText(identity.account);
}

KeychainStatus InMemoryKeychain::add(const KeychainItemIdentity& identity, std::string_view data,
                                     const KeychainNewItem& item) {
  std::lock_guard guard(lock_);
  // The refusal comes before validation, so a refusing keychain answers its set status even for an
  // invalid name.
  if (refusal_ != keychainStatus::success) return refusal_;
  if (!isKeychainIdentity(identity) || !isKeychainText(item.label)) return keychainStatus::invalidParameter;
  // Exactly maximumItemDataSize bytes, 1048576, still pass; one more is refused.
  if (data.size() > maximumItemDataSize) return keychainStatus::dataTooLarge;
  // try_emplace leaves an existing item alone, so a duplicate keeps its old data and label.
  const auto [where, inserted] = items_.try_emplace(identity, Item{std::string(data), item});
  return inserted ? keychainStatus::success : keychainStatus::duplicateItem;
}

KeychainStatus InMemoryKeychain::update(const KeychainItemIdentity& identity, std::string_view data) {
  std::lock_guard guard(lock_);
  if (refusal_ != keychainStatus::success) return refusal_;
  if (!isKeychainIdentity(identity)) return keychainStatus::invalidParameter;
  if (data.size() > maximumItemDataSize) return keychainStatus::dataTooLarge;
  const auto found = items_.find(identity);
  if (found == items_.end()) return keychainStatus::itemNotFound;
  // Only the data is replaced; the item's label and accessibility stay as they were.
  found->second.data = std::string(data);
  return keychainStatus::success;
}

KeychainLookup InMemoryKeychain::find(const KeychainItemIdentity& identity) {
  std::lock_guard guard(lock_);
  if (refusal_ != keychainStatus::success) return {refusal_, std::nullopt};
  if (!isKeychainIdentity(identity)) return {keychainStatus::invalidParameter, std::nullopt};
  const auto found = items_.find(identity);
  if (found == items_.end()) return {keychainStatus::itemNotFound, std::nullopt};
  // A planted item may hold no data; the answer is then success with nullopt.
  return {keychainStatus::success, found->second.data};
}

KeychainStatus InMemoryKeychain::remove(const KeychainItemIdentity& identity) {
  std::lock_guard guard(lock_);
  if (refusal_ != keychainStatus::success) return refusal_;
  if (!isKeychainIdentity(identity)) return keychainStatus::invalidParameter;
  return items_.erase(identity) ? keychainStatus::success : keychainStatus::itemNotFound;
}

void InMemoryKeychain::refuseEveryCall(KeychainStatus status) {
  std::lock_guard guard(lock_);
  refusal_ = status;
}

void InMemoryKeychain::plant(const KeychainItemIdentity& identity, Item item) {
  std::lock_guard guard(lock_);
  // Unlike add, this overwrites an item already there, attributes included.
  items_.insert_or_assign(identity, std::move(item));
}

std::optional<InMemoryKeychain::Item> InMemoryKeychain::item(const KeychainItemIdentity& identity) const {
  std::lock_guard guard(lock_);
  const auto found = items_.find(identity);
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

}  // namespace orvane::platform
