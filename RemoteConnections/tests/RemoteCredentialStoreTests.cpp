/*
 * Checks that the credential store keeps a secret and an optional second secret as one JSON record
 * per connection, and that failures come back as typed errors without the secret in their text.
 * The fixture shares one in-memory keychain between test and store, so a test can plant an item
 * behind the store's back or read what a save really wrote. Tests of refused saves follow one
 * pattern: save an old secret, make the next save fail, then load to see that the old one is still
 * there.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Core/Json.hpp"
#include "Platform/System/Keychain.hpp"
#include "RemoteConnections/RemoteCredentialStore.hpp"
#include "RemoteConnections/RemoteJSON_p.hpp"

using namespace orvane;
using platform::InMemoryKeychain;
using platform::KeychainItemIdentity;
using platform::Uuid;
namespace status = platform::keychainStatus;

namespace {

// This UUID is spelled in upper case, while the account name in the item below is in lower case,
// so finding the item also proves that the store files it under the lower-case form.
const Uuid connection = *Uuid::parse("AB12CD34-0000-4000-8000-00000000EF56");
const KeychainItemIdentity item{"com.example.remote", "ab12cd34-0000-4000-8000-00000000ef56"};

struct Fixture {
  // Must stay declared before the store: members are initialised in declaration order, and the
  // store's initialiser reads this pointer.
  std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
  RemoteCredentialStore store{"com.example.remote", keychain};
};

}  // namespace

TEST(RemoteCredentialStore, SaveCreatesAnItemOnceAndLaterSavesReplaceOnlyItsData) {
  Fixture f;
  f.store.save({"first", std::nullopt}, connection);
  const auto created = f.keychain->item(item);
  ASSERT_TRUE(created);
  // An absent auxiliary secret is left out of the record altogether, not written as null.
  EXPECT_EQ(created->data, R"({"secret":"first"})");
  EXPECT_EQ(created->attributes.accessibility, platform::KeychainAccessibility::afterFirstUnlock);
  EXPECT_EQ(created->attributes.label, "com.example.remote (ab12cd34-0000-4000-8000-00000000ef56)");

  // An item made elsewhere keeps its own attributes when it is replaced.
  f.keychain->plant(item, {created->data, {"theirs", platform::KeychainAccessibility::whenUnlocked}});
  // Replacing passes on new data and no attributes, which is why the planted label and
  // accessibility must survive. Writing the store's own attributes here would loosen or tighten
  // access that somebody else chose.
  f.store.save({"second", "passphrase"}, connection);
  const auto replaced = f.keychain->item(item);
  EXPECT_EQ(replaced->attributes.label, "theirs");
  EXPECT_EQ(replaced->attributes.accessibility, platform::KeychainAccessibility::whenUnlocked);
  EXPECT_EQ(f.store.load(connection), (RemoteCredential{"second", "passphrase"}));
}

TEST(RemoteCredentialStore, MissingItemsLoadAsAbsentAndRemoveQuietly) {
  Fixture f;
  EXPECT_EQ(f.store.load(connection), std::nullopt);
  // Removing an item that does not exist counts as done, so callers need not look first.
  EXPECT_NO_THROW(f.store.remove(connection));
  f.store.save({"s", std::nullopt}, connection);
  EXPECT_EQ(f.store.load(connection), (RemoteCredential{"s", std::nullopt}));
  f.store.remove(connection);
  EXPECT_EQ(f.store.load(connection), std::nullopt);
}

TEST(RemoteCredentialStore, StoresOfDifferentServicesKeepSeparateItems) {
  Fixture f;
  // Both stores use the same keychain and the same connection UUID, so the service name alone has
  // to keep their items apart.
  RemoteCredentialStore other("com.example.other", f.keychain);
  f.store.save({"mine", std::nullopt}, connection);
  EXPECT_EQ(other.load(connection), std::nullopt);
  other.save({"theirs", std::nullopt}, connection);
  other.remove(connection);
  EXPECT_EQ(f.store.load(connection)->secret, "mine");
}

TEST(RemoteCredentialStore, RecordsDecodeTolerantlyButNeedASecretString) {
  using platform::json::DecodingError;
  struct Case {
    const char* data;
    std::optional<RemoteCredential> expected;  // absent: decoding fails
  };
  // Unknown keys and a null auxiliary secret are accepted, but a value of the wrong type fails the
  // whole record: false is an error, not another way to say absent.
  const Case cases[] = {
      {R"({"secret":"s","auxiliarySecret":null,"extra":1})", RemoteCredential{"s", std::nullopt}},
      {R"({"secret":"s","auxiliarySecret":"k"})", RemoteCredential{"s", "k"}},
      {R"({"auxiliarySecret":"k"})", std::nullopt},
      {R"({"secret":5})", std::nullopt},
      {R"({"secret":"s","auxiliarySecret":false})", std::nullopt},
      {R"(["s"])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    Fixture f;
    // Planting goes round the store's encoder, so malformed records can reach load.
    f.keychain->plant(item, {std::string(c.data), {}});
    if (c.expected)
      EXPECT_EQ(f.store.load(connection), c.expected);
    else
      EXPECT_THROW(f.store.load(connection), DecodingError);  // the decoder's error, not invalidData
  }
}

TEST(RemoteCredentialStore, ARecordThatDoesNotDecodeIsNeverQuotedInTheError) {
  // Broken records still hold the secret; the parser stops inside it.
  for (const std::string data : {"{\"secret\":\"hunter2\xFF\"}", "{\"secret\":\"hunter2", "{\"secret\":hunter2}",
                                 "hunter2", "{\"secret\":\"hunter2\"} trailing"}) {
    SCOPED_TRACE(data);
    Fixture f;
    f.keychain->plant(item, {data, {}});
    try {
      f.store.load(connection);
      // ADD_FAILURE lets the loop go on to the other records, where FAIL would leave the test.
      ADD_FAILURE() << "expected a decoding error";
    } catch (const platform::json::DecodingError& e) {
      EXPECT_EQ(e.kind(), platform::json::DecodingError::Kind::dataCorrupted);
      // Looking for just the first four letters also catches a message that quotes the secret cut
      // short.
      EXPECT_EQ(std::string(e.what()).find("hunt"), std::string::npos) << e.what();
    }
  }
}

TEST(RemoteCredentialStore, ASecretThatIsNotUTF8IsRefusedAndTheOldItemKept) {
  Fixture f;
  f.store.save({"old", std::nullopt}, connection);
  // The byte 0xFF occurs nowhere in UTF-8. The next call puts the fault in the auxiliary secret
  // instead: 0xC3 opens a two-byte sequence that is not continued.
  EXPECT_THROW(f.store.save({"pa\xFFss", std::nullopt}, connection), remotejson::EncodingError);
  EXPECT_THROW(f.store.save({"ok", "\xC3"}, connection), remotejson::EncodingError);
  EXPECT_EQ(f.store.load(connection), (RemoteCredential{"old", std::nullopt}));
}

TEST(RemoteCredentialStore, AnItemWithoutDataIsInvalidData) {
  Fixture f;
  // The item exists but carries no data, which must be told apart from a missing item, since that
  // one loads as nullopt.
  f.keychain->plant(item, {std::nullopt, {}});
  try {
    f.store.load(connection);
    FAIL() << "expected invalidData";
  } catch (const RemoteCredentialStore::StoreError& e) {
    EXPECT_EQ(e.kind(), RemoteCredentialStore::StoreError::Kind::invalidData);
  }
}

TEST(RemoteCredentialStore, RefusedCallsFailWithTheKeychainStatusAndKeepTheOldItem) {
  for (const auto refusal : {status::authFailed, status::notAvailable, status::interactionNotAllowed, -1}) {
    SCOPED_TRACE(refusal);
    Fixture f;
    f.store.save({"old", std::nullopt}, connection);
    f.keychain->refuseEveryCall(refusal);
    const auto expectStatus = [&](auto operation) {
      try {
        operation();
        ADD_FAILURE() << "expected a keychain error";
      } catch (const RemoteCredentialStore::StoreError& e) {
        EXPECT_EQ(e.kind(), RemoteCredentialStore::StoreError::Kind::keychain);
        EXPECT_EQ(e.status(), refusal);
        EXPECT_EQ(std::string(e.what()).find("new"), std::string::npos);  // no secret in the message
      }
    };
    expectStatus([&] { f.store.save({"new", std::nullopt}, connection); });
    expectStatus([&] { f.store.load(connection); });
    expectStatus([&] { f.store.remove(connection); });
    // A status of success ends the refusal, so this load can show that neither the failed save nor
    // the failed remove touched the item.
    f.keychain->refuseEveryCall(status::success);
    EXPECT_EQ(f.store.load(connection)->secret, "old");
  }
}

TEST(RemoteCredentialStore, ASecretTooLargeForAKeychainIsRefusedAndTheOldItemKept) {
  Fixture f;
  f.store.save({"old", std::nullopt}, connection);
  // The secret alone fills the limit exactly. The record around it, {"secret":"..."}, adds 13
  // bytes and pushes the data over.
  const RemoteCredential huge{std::string(platform::maximumItemDataSize, 's'), std::nullopt};
  const platform::Uuid fresh = platform::Uuid::random();
  // The existing connection takes the path that replaces an item and the fresh one the path that
  // adds it, so both have to refuse the size.
  for (const auto& id : {connection, fresh}) {
    try {
      f.store.save(huge, id);
      ADD_FAILURE() << "saved a secret larger than a keychain keeps";
    } catch (const RemoteCredentialStore::StoreError& e) {
      EXPECT_EQ(e.status(), status::dataTooLarge);
      EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(f.store.load(connection)->secret, "old");
  EXPECT_EQ(f.store.load(fresh), std::nullopt);
}

TEST(RemoteCredentialStore, AnAddThatLosesARaceReportsTheAddStatus) {
  // Another writer creates the item between the update and the add.
  class RacingKeychain final : public platform::Keychain {
   public:
    platform::KeychainStatus add(const KeychainItemIdentity&, std::string_view, const platform::KeychainNewItem&) override {
      return status::duplicateItem;
    }
    // Answering itemNotFound sends save on to its add, which then meets the duplicate.
    platform::KeychainStatus update(const KeychainItemIdentity&, std::string_view) override { return status::itemNotFound; }
    platform::KeychainLookup find(const KeychainItemIdentity&) override { return {status::itemNotFound, {}}; }
    platform::KeychainStatus remove(const KeychainItemIdentity&) override { return status::success; }
  };
  RemoteCredentialStore store("s", std::make_shared<RacingKeychain>());
  try {
    store.save({"x", std::nullopt}, connection);
    FAIL();
  } catch (const RemoteCredentialStore::StoreError& e) {
    // The status of the last call is what counts: reporting the update's itemNotFound would hide
    // that an item now exists.
    EXPECT_EQ(e.status(), status::duplicateItem);
  }
}
