/*
 * Pins down how the connection store keeps two settings keys in step: the full list and the
 * smaller menu snapshot derived from its enabled connections. The tests save through the store,
 * then read or damage the stored JSON directly in an in-memory suite that counts writes and
 * flushes. Those counts show when the store must leave the settings alone, as after an unknown id
 * or a failed encoding. Encoders that refuse one of the two shapes show the order in which a save
 * proceeds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Core/Json.hpp"
#include "Platform/Core/Settings.hpp"
#include "RemoteConnections/RemoteConnectionStore.hpp"

using namespace orvane;
namespace json = orvane::platform::json;
using platform::Bytes;
using platform::InMemorySettingsSuite;
using platform::Uuid;

namespace {

constexpr std::string_view listKey = RemoteConnectionStore::defaultsKey;
constexpr std::string_view snapshotKey = RemoteConnectionStore::menuSnapshotKey;

// An in-memory suite that also counts flushes, so tests can see whether the
// store synchronized.
class CountingSuite final : public platform::SettingsSuite {
 public:
  std::optional<platform::PropertyValue> object(std::string_view key) const override { return values.object(key); }
  void set(std::string_view key, platform::PropertyValue value) override { values.set(key, std::move(value)); }
  void remove(std::string_view key) override { values.remove(key); }
  std::vector<std::string> keys() const override { return values.keys(); }
  // The values live in memory, so there is nothing to flush and the call just counts.
  bool synchronize() override {
    ++synchronizations;
    return true;
  }
  int writeCount() const { return values.writeCount(); }

  InMemorySettingsSuite values;
  int synchronizations = 0;
};

// Each call draws a random id, so two connections of the same name are still different records.
// Host and username are distinctive texts that a test can search for in the stored snapshot.
RemoteConnection connection(const std::string& name, bool enabled = true) {
  RemoteConnection c;
  c.id = Uuid::random();
  c.name = name;
  c.kind = RemoteConnectionKind::sftp;
  c.host = "secret-host.example";
  c.username = "deploy";
  c.destination = {.id = "/share/in", .displayPath = "/share/in"};
  c.isEnabled = enabled;
  return c;
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string storedText(const platform::SettingsSuite& suite, std::string_view key) {
  const auto data = suite.data(key);
  return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

// GoogleTest builds a new fixture for each test, so writes and flush counts start from zero.
// `suite` must stay declared before `store`, whose initializer uses it.
struct Fixture : ::testing::Test {
  std::shared_ptr<CountingSuite> suite = std::make_shared<CountingSuite>();
  RemoteConnectionStore store{suite};
};

}  // namespace

using RemoteConnectionStoreTest = Fixture;

TEST_F(RemoteConnectionStoreTest, LoadGivesEmptyForMissingOrForeignData) {
  EXPECT_TRUE(store.load().empty());
  // The texts fail at different depths: nothing to parse, an object instead of a list, an element
  // that is no record, text that is not JSON, and a record with a bad id and missing fields.
  for (const char* text : {"", "{}", "[1]", "not json", "[{\"id\":\"x\"}]"}) {
    suite->set(listKey, bytes(text));
    EXPECT_TRUE(store.load().empty()) << text;
  }
  suite->set(listKey, std::string("[]"));  // a string, not data
  EXPECT_TRUE(store.load().empty());
}

TEST_F(RemoteConnectionStoreTest, OneUndecodableRecordEmptiesTheList) {
  store.save({connection("A"), connection("B")});
  auto array = json::parse(storedText(*suite, listKey));
  // "webdav" is no known kind, so B cannot be decoded; A is still valid, yet it is not returned on
  // its own.
  array[1]["kind"] = "webdav";
  suite->set(listKey, bytes(json::encode(array)));
  EXPECT_TRUE(store.load().empty());
}

TEST_F(RemoteConnectionStoreTest, SaveStoresAllAndSnapshotsTheEnabled) {
  const auto a = connection("A"), b = connection("B", false), c = connection("C");
  store.save({a, b, c});
  EXPECT_EQ(store.load(), (std::vector<RemoteConnection>{a, b, c}));
  // One save writes both keys but flushes once.
  EXPECT_EQ(suite->synchronizations, 1);

  const auto snapshot = RemoteConnectionStore::loadMenuSnapshot(*suite);
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot[0], RemoteMenuConnection(a));
  // B is disabled and left out, so C moves up to index 1.
  EXPECT_EQ(snapshot[1].connectionID, c.id);
  EXPECT_EQ(snapshot[1].name, "C");
  EXPECT_EQ(snapshot[1].kind, RemoteConnectionKind::sftp);

  // The snapshot carries nothing the extension does not need.
  const std::string snapshotText = storedText(*suite, snapshotKey);
  EXPECT_EQ(snapshotText.find("secret-host"), std::string::npos);
  EXPECT_EQ(snapshotText.find("deploy"), std::string::npos);

  store.save({});
  // An empty list is stored as "[]" under both keys; neither key is removed.
  EXPECT_EQ(storedText(*suite, listKey), "[]");
  EXPECT_EQ(storedText(*suite, snapshotKey), "[]");
}

TEST_F(RemoteConnectionStoreTest, SnapshotEntriesAreTheMenuFolders) {
  auto c = connection("NAS");
  // The first recent folder repeats the primary folder's id and must appear once. The second has
  // padding in its display path, which the label drops.
  c.recentDestinations = {{.id = "/share/in", .displayPath = "/share/in"}, {.id = "/tmp", .displayPath = " /tmp "}};
  store.save({c});
  const auto snapshot = RemoteConnectionStore::loadMenuSnapshot(*suite);
  ASSERT_EQ(snapshot.size(), 1u);
  const std::vector<RemoteMenuConnection::Entry> expected = {{"/share/in", "/share/in"}, {"/tmp", "/tmp"}};
  EXPECT_EQ(snapshot[0].destinations, expected);
}

TEST_F(RemoteConnectionStoreTest, RememberDestination) {
  auto a = connection("A"), disabled = connection("Off", false);
  store.save({a, disabled});
  const std::string listBefore = storedText(*suite, listKey), snapshotBefore = storedText(*suite, snapshotKey);
  // Equal texts alone would not show a rewrite of the same bytes, so the number of writes is
  // compared too.
  const int writesBefore = suite->writeCount();

  // Unknown id: both keys untouched, nothing written.
  store.rememberDestination({.id = "/x", .displayPath = "/x"}, Uuid::random());
  EXPECT_EQ(storedText(*suite, listKey), listBefore);
  EXPECT_EQ(storedText(*suite, snapshotKey), snapshotBefore);
  EXPECT_EQ(suite->writeCount(), writesBefore);

  // A disabled connection's recents change; the snapshot still leaves it out.
  store.rememberDestination({.id = "/x", .displayPath = "/x"}, disabled.id);
  EXPECT_EQ(store.connection(disabled.id)->recentDestinations.size(), 1u);
  const auto snapshot = RemoteConnectionStore::loadMenuSnapshot(*suite);
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].connectionID, a.id);

  store.rememberDestination({.id = "/y", .displayPath = "/y"}, a.id);
  // The primary folder comes first in the menu, so "/y", the one recent folder, is the last.
  EXPECT_EQ(RemoteConnectionStore::loadMenuSnapshot(*suite)[0].destinations.back().id, "/y");
  // One flush for the save and one for each of the two known ids; the unknown id added none.
  EXPECT_EQ(suite->synchronizations, 3);
}

TEST_F(RemoteConnectionStoreTest, RememberWritesNothingWithoutAList) {
  store.rememberDestination({.id = "/x"}, Uuid::random());
  EXPECT_EQ(suite->writeCount(), 0);
  suite->set(listKey, bytes("garbage"));
  store.rememberDestination({.id = "/x"}, Uuid::random());
  // The one write is the test's own `set` above: a list that cannot be read is left as it is, not
  // replaced by a new one.
  EXPECT_EQ(suite->writeCount(), 1);
}

TEST(RemoteConnectionStore, FailedEncodingWritesNoSnapshotOfAnUnstoredList) {
  auto suite = std::make_shared<CountingSuite>();
  auto a = connection("A");
  RemoteConnectionStore(suite).save({a});
  const std::string listBefore = storedText(*suite, listKey), snapshotBefore = storedText(*suite, snapshotKey);

  // An encoder that refuses lists (arrays whose elements hold "recentDestinations").
  const auto refusingLists = [](const json::Json& value) -> std::string {
    // Lists and snapshots are both arrays, so the first element's keys tell them apart. The check
    // for an empty array comes first because value[0] needs an element.
    if (value.is_array() && !value.empty() && value[0].contains("recentDestinations"))
      throw std::runtime_error("cannot encode");
    return json::encode(value);
  };
  // It shares the suite with the working store above, so the id of A is found and the call gets as
  // far as encoding.
  RemoteConnectionStore failing(suite, refusingLists);
  const int writes = suite->writeCount(), flushes = suite->synchronizations;
  // An exception here would fail the test, so remembering must swallow the encoder's failure,
  // unlike save below.
  failing.rememberDestination({.id = "/new", .displayPath = "/new"}, a.id);
  EXPECT_EQ(suite->writeCount(), writes);
  EXPECT_EQ(suite->synchronizations, flushes);
  EXPECT_EQ(storedText(*suite, listKey), listBefore);
  EXPECT_EQ(storedText(*suite, snapshotKey), snapshotBefore);

  // save reports the failure and writes nothing either.
  EXPECT_THROW(failing.save({connection("B")}), std::runtime_error);
  EXPECT_EQ(suite->writeCount(), writes);
}

TEST(RemoteConnectionStore, FailedSnapshotKeepsTheListAndDoesNotFlush) {
  auto suite = std::make_shared<CountingSuite>();
  const auto refusingSnapshots = [](const json::Json& value) -> std::string {
    // "connectionID" occurs in snapshot entries but not in list records, so the list still
    // encodes.
    if (value.is_array() && !value.empty() && value[0].contains("connectionID")) throw std::runtime_error("no");
    return json::encode(value);
  };
  RemoteConnectionStore store(suite, refusingSnapshots);
  const auto a = connection("A");
  // The list is stored before the snapshot is encoded. After the throw the new list can therefore
  // be loaded, while the snapshot key is missing and the flush, which comes last, has not
  // happened.
  EXPECT_THROW(store.save({a}), std::runtime_error);
  EXPECT_EQ(store.load(), std::vector<RemoteConnection>{a});
  EXPECT_FALSE(suite->data(snapshotKey));
  EXPECT_EQ(suite->synchronizations, 0);

  store.refreshMenuSnapshot();  // failure ignored
  EXPECT_FALSE(suite->data(snapshotKey));
}

TEST_F(RemoteConnectionStoreTest, RefreshRewritesFromTheStoredList) {
  store.save({connection("A")});
  // With the list gone, the refresh treats it as empty and replaces A's old snapshot with "[]". It
  // does so without a flush.
  suite->remove(listKey);
  const int flushes = suite->synchronizations;
  store.refreshMenuSnapshot();
  EXPECT_EQ(storedText(*suite, snapshotKey), "[]");
  EXPECT_EQ(suite->synchronizations, flushes);

  // A list written by someone else is picked up; labels are computed now.
  auto smb = connection("NAS");
  smb.kind = RemoteConnectionKind::smb;
  smb.host = "nas.local/Public";
  smb.destination = {.id = "/p", .displayPath = "/Projects/"};
  // The list goes straight into the suite, past the store, so no snapshot is made until the
  // refresh. The label then joins the share from "nas.local/Public" with "/Projects/" into
  // "Public/Projects".
  suite->set(listKey, bytes(json::encode(json::Json::array({smb.toJSON()}))));
  store.refreshMenuSnapshot();
  const auto snapshot = RemoteConnectionStore::loadMenuSnapshot(*suite);
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].destinations.at(0).label, "Public/Projects");
}

TEST_F(RemoteConnectionStoreTest, SnapshotDecodesWholeOrNotAtAll) {
  store.save({connection("A"), connection("B")});
  auto array = json::parse(storedText(*suite, snapshotKey));
  // The first entry stays valid, yet the damaged second one empties the whole result.
  array[1].erase("destinations");
  suite->set(snapshotKey, bytes(json::encode(array)));
  EXPECT_TRUE(RemoteConnectionStore::loadMenuSnapshot(*suite).empty());

  // Beyond empty text and a non-list, these hold an id that is no UUID and a kind, "afp", that is
  // not known.
  for (const char* text : {"", "{}", "[{\"connectionID\":\"nope\",\"name\":\"x\",\"kind\":\"smb\",\"destinations\":[]}]",
                           "[{\"connectionID\":\"11111111-2222-4333-8444-555555555555\",\"name\":\"x\","
                           "\"kind\":\"afp\",\"destinations\":[]}]"}) {
    suite->set(snapshotKey, bytes(text));
    EXPECT_TRUE(RemoteConnectionStore::loadMenuSnapshot(*suite).empty()) << text;
  }
  // The extra key "more" is ignored, so an entry with added fields still loads.
  suite->set(snapshotKey, bytes("[{\"connectionID\":\"11111111-2222-4333-8444-555555555555\",\"name\":\"x\","
                                "\"kind\":\"smb\",\"destinations\":[{\"id\":\"a\",\"label\":\"b\"}],\"more\":1}]"));
  EXPECT_EQ(RemoteConnectionStore::loadMenuSnapshot(*suite).size(), 1u);
}

TEST_F(RemoteConnectionStoreTest, ConnectionByIdGivesTheFirst) {
  auto first = connection("first"), second = connection("second");
  // The store accepts two records with one id; looking it up then goes by list order.
  second.id = first.id;
  store.save({first, second});
  EXPECT_EQ(store.connection(first.id)->name, "first");
  EXPECT_FALSE(store.connection(Uuid::random()));
}
