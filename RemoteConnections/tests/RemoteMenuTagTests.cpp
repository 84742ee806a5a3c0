/*
 * Checks the two ways a menu row is remembered between building a menu and clicking in it: a
 * packed integer tag and a text identifier. A tag holds a row's place and a checksum of what it
 * means, so it can be resolved against a snapshot loaded later, even when rows have moved. The
 * tests build a snapshot, take tags from it, change the snapshot and resolve again; the answer has
 * to be the same connection and folder or nothing. Identifiers work differently, by connection
 * UUID and folder position, and the tests show where the two part.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Settings.hpp"
#include "RemoteConnections/RemoteConnectionStore.hpp"
#include "RemoteConnections/RemoteMenuSelectionResolver.hpp"
#include "RemoteConnections/RemoteMenuTag.hpp"

using namespace orvane;
using platform::Uuid;
using RemoteMenuTag::Row;
using RemoteMenuTag::Selection;
namespace Resolver = RemoteMenuSelectionResolver;

namespace {

const Uuid exampleID = *Uuid::parse("11111111-2222-4333-8444-555555555555");

RemoteMenuConnection menuConnection(Uuid id, std::vector<std::string> entryIDs, std::string name = "C") {
  std::vector<RemoteMenuConnection::Entry> entries;
  // The same text fills both fields of the entry, so a test needs to give one string per folder.
  for (auto& entryID : entryIDs) entries.push_back({entryID, entryID});
  return RemoteMenuConnection(id, std::move(name), RemoteConnectionKind::smb, std::move(entries));
}

// Every row of a snapshot, in menu order.
std::vector<Row> rows(const std::vector<RemoteMenuConnection>& snapshot) {
  std::vector<Row> out;
  // A connection's choose row comes before its upload rows. The example snapshot gives eight rows:
  // three to choose and five to upload.
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    out.push_back(Row::choose(static_cast<std::int64_t>(i)));
    for (std::size_t j = 0; j < snapshot[i].destinations.size(); ++j)
      out.push_back(Row::upload(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j)));
  }
  return out;
}

// A snapshot where the example connection stands at position 2.
std::vector<RemoteMenuConnection> exampleSnapshot() {
  return {menuConnection(Uuid::random(), {"/a"}), menuConnection(Uuid::random(), {"/b", "/c"}),
          menuConnection(exampleID, {"/Public", "/Public/2024"})};
}

}  // namespace

TEST(RemoteMenuTag, WorkedExampleReproducesExactly) {
  const auto snapshot = exampleSnapshot();
  // The first two connections get random UUIDs on each run, yet the expected sum is fixed, so a
  // checksum must depend on the row's own connection and folder and not on its neighbours.
  EXPECT_EQ(RemoteMenuTag::checksum(Row::upload(2, 0), snapshot), 29859);
  // The tag is 0xA000000 + 29859 * 512 + 2 * 8 + 1: the checksum from bit 9 up, the connection
  // index in the six bits below it, and in the lowest three bits the folder index plus one.
  EXPECT_EQ(RemoteMenuTag::tag(Row::upload(2, 0), snapshot), 0xAE94611);
  EXPECT_EQ(RemoteMenuTag::tag(Row::upload(2, 0), snapshot), 183059985);
  EXPECT_EQ(Resolver::identifier(exampleID, 0), "orvane.remote-upload.11111111-2222-4333-8444-555555555555.0");

  EXPECT_EQ(RemoteMenuTag::checksum(Row::choose(2), snapshot), 31548);
  // A choose row has 0 in the lowest three bits, which is why upload rows start counting at one:
  // 0xA000000 + 31548 * 512 + 2 * 8.
  EXPECT_EQ(RemoteMenuTag::tag(Row::choose(2), snapshot), 0xAF67810);
  EXPECT_EQ(RemoteMenuTag::tag(Row::choose(2), snapshot), 183924752);
  EXPECT_EQ(Resolver::chooseIdentifier(exampleID), "orvane.remote-choose.11111111-2222-4333-8444-555555555555");

  // A connection inserted in front: the old tag finds the row at its new place.
  auto shifted = snapshot;
  // Place 2 now belongs to another connection. Its checksum does not fit the tag, so resolve has
  // to look through the other rows and finds the match at place 3.
  shifted.insert(shifted.begin(), menuConnection(Uuid::random(), {"/new"}));
  const Selection publicFolder{exampleID, "/Public"};
  EXPECT_EQ(RemoteMenuTag::resolve(0xAE94611, shifted), publicFolder);
  EXPECT_EQ(RemoteMenuTag::resolve(0xAF67810, shifted), (Selection{exampleID, std::nullopt}));
  // The identifier is unaffected by the insertion, since it finds the connection by UUID and the
  // folder's position within it is unchanged.
  EXPECT_EQ(Resolver::destination("orvane.remote-upload.11111111-2222-4333-8444-555555555555.0", shifted),
            (Resolver::Destination{exampleID, "/Public"}));
}

TEST(RemoteMenuTag, TagsAndIdentifiersRoundTripThroughAFreshSnapshot) {
  auto suite = std::make_shared<platform::InMemorySettingsSuite>();
  std::vector<RemoteConnection> connections;
  for (int i = 0; i < 5; ++i) {
    RemoteConnection c;
    c.id = Uuid::random();
    c.name = "Server " + std::to_string(i);
    c.kind = RemoteConnectionKind::sftp;
    c.destination = {.id = "/home/" + std::to_string(i), .displayPath = "/home"};
    // Connection i gets i recent destinations, so the snapshot mixes connections of different
    // lengths.
    for (int j = 0; j < i; ++j) c.recentDestinations.push_back({.id = "/r/" + std::to_string(j)});
    connections.push_back(c);
  }
  RemoteConnectionStore(suite).save(connections);
  const auto built = RemoteConnectionStore::loadMenuSnapshot(*suite);
  const auto clicked = RemoteConnectionStore::loadMenuSnapshot(*suite);  // loaded anew at click time

  for (const Row& row : rows(built)) {
    const auto expected = RemoteMenuTag::selection(row, built);
    ASSERT_TRUE(expected);
    const std::int64_t tag = RemoteMenuTag::tag(row, built);
    EXPECT_GE(tag, RemoteMenuTag::firstTag);
    EXPECT_LE(tag, RemoteMenuTag::lastTag);
    // Decoding gives back the very same row because the indexes are small enough for their bits. A
    // larger connection index would come back reduced modulo 64.
    EXPECT_EQ(RemoteMenuTag::row(tag), row);
    EXPECT_EQ(RemoteMenuTag::resolve(tag, clicked), expected);

    const auto& connection = built[static_cast<std::size_t>(row.connectionIndex())];
    if (row.isChoose()) {
      EXPECT_EQ(Resolver::chooseConnectionID(Resolver::chooseIdentifier(connection.connectionID)),
                connection.connectionID);
    } else {
      // The get is valid in this branch alone, as it throws when the row is a choose row.
      const auto index = std::get<Row::Upload>(row.value).destinationIndex;
      const auto found = Resolver::destination(Resolver::identifier(connection.connectionID, index), clicked);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->connectionID, expected->connectionID);
      EXPECT_EQ(found->destinationID, *expected->destinationID);
    }
  }
}

TEST(RemoteMenuTag, ChangedSnapshotResolvesToTheSameRowOrNothing) {
  const auto before = exampleSnapshot();
  // These two lists run in parallel: meanings[t] is what tags[t] stood for when the menu was
  // built.
  std::vector<std::int64_t> tags;
  std::vector<Selection> meanings;
  for (const Row& row : rows(before)) {
    tags.push_back(RemoteMenuTag::tag(row, before));
    meanings.push_back(*RemoteMenuTag::selection(row, before));
  }
  // Accepts an empty result but no wrong one. An upload to a neighbouring folder would be worse
  // than a click that does nothing.
  const auto check = [&](const std::vector<RemoteMenuConnection>& after, const char* what) {
    for (std::size_t t = 0; t < tags.size(); ++t) {
      const auto resolved = RemoteMenuTag::resolve(tags[t], after);
      if (resolved) {
        EXPECT_EQ(*resolved, meanings[t]) << what << " tag " << t;  // never a neighbour
      }
    }
  };

  // Reordered: every row is still there, so every tag finds its own row.
  const std::vector<RemoteMenuConnection> reordered = {before[2], before[0], before[1]};
  // Stricter than check: an empty result is unequal to the expected selection and fails here.
  for (std::size_t t = 0; t < tags.size(); ++t) EXPECT_EQ(RemoteMenuTag::resolve(tags[t], reordered), meanings[t]);
  check(reordered, "reordered");

  // Shortened: rows of the removed connection resolve to nothing.
  const std::vector<RemoteMenuConnection> shortened = {before[0], before[2]};
  check(shortened, "shortened");
  // Place 1 still exists after the removal but belongs to the example connection now, so going by
  // place alone would pick the wrong row.
  EXPECT_FALSE(RemoteMenuTag::resolve(RemoteMenuTag::tag(Row::upload(1, 1), before), shortened));
  EXPECT_FALSE(RemoteMenuTag::resolve(RemoteMenuTag::tag(Row::choose(1), before), shortened));

  // Folders shortened and reordered within a connection.
  auto folders = before;
  // The braces copy the entry before the assignment replaces the old list, so reading from the
  // list being overwritten is fine.
  folders[2].destinations = {folders[2].destinations[1]};
  check(folders, "folders");
  // The folder "/Public" is gone and "/Public/2024" has moved into its place. The checksum
  // differs, so the tag resolves to nothing.
  EXPECT_FALSE(RemoteMenuTag::resolve(0xAE94611, folders));
  EXPECT_EQ(RemoteMenuTag::resolve(RemoteMenuTag::tag(Row::upload(2, 1), before), folders),
            (Selection{exampleID, "/Public/2024"}));

  // Identifiers name the connection by UUID and the folder by position.
  const auto id = Resolver::identifier(exampleID, 1);
  EXPECT_EQ(Resolver::destination(id, reordered)->destinationID, "/Public/2024");
  EXPECT_FALSE(Resolver::destination(id, folders));
  EXPECT_FALSE(Resolver::destination(id, {before[0], before[1]}));
  // Unlike the tag above, the identifier for position 0 now yields the folder that moved there,
  // because an identifier carries no checksum.
  EXPECT_EQ(Resolver::destination(Resolver::identifier(exampleID, 0), folders)->destinationID, "/Public/2024");
}

TEST(RemoteMenuTag, RowFromTagTable) {
  struct Case {
    std::int64_t tag;
    std::optional<Row> row;
  };
  // Decoding needs no snapshot. The first two tags lie directly outside the valid range. In
  // 0xAE94611 the lowest nine bits are 17, or 2 * 8 + 1, hence connection 2 and folder 0. The
  // highest folder index that fits is 6, stored as 7.
  const std::vector<Case> cases = {
      {0x9FFFFFF, std::nullopt},
      {0xB000000, std::nullopt},
      {-1, std::nullopt},
      {std::numeric_limits<std::int64_t>::min(), std::nullopt},
      {std::numeric_limits<std::int64_t>::max(), std::nullopt},
      {0xA000000, Row::choose(0)},
      {0xA000007, Row::upload(0, 6)},
      {0xAFFFFFF, Row::upload(63, 6)},
      {0xAE94611, Row::upload(2, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteMenuTag::row(c.tag), c.row) << std::hex << c.tag;
}

TEST(RemoteMenuTag, RowsOutsideTheSnapshotHaveChecksumZeroAndNeverResolve) {
  const std::vector<RemoteMenuConnection> one = {menuConnection(exampleID, {"/a"})};
  // Connection 1 does not exist in this snapshot, so the tag is made with checksum 0 and carries
  // nothing but the place.
  const std::int64_t stale = RemoteMenuTag::tag(Row::upload(1, 0), one);
  EXPECT_EQ(stale, 0xA000000 + 1 * 8 + 1);
  auto grown = one;
  grown.push_back(menuConnection(Uuid::random(), {"/b"}));
  // The place has come into being meanwhile, but a tag made without a real row must not start to
  // mean one.
  EXPECT_FALSE(RemoteMenuTag::resolve(stale, grown));

  for (std::int64_t tag : {std::int64_t{0xA000000}, std::int64_t{0xAE94611}, std::int64_t{0xAFFFFFF}})
    EXPECT_FALSE(RemoteMenuTag::resolve(tag, {})) << tag;
}

TEST(RemoteMenuTag, ExtremeIndexesStayInRangeWithoutOverflow) {
  const auto snapshot = exampleSnapshot();
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // Adding one to the largest index, or multiplying it, would overflow a signed integer, which is
  // undefined behaviour, so the reduction has to cope with these values first.
  const std::vector<Row> extremes = {Row::upload(0, max), Row::upload(min, min), Row::upload(max, -1),
                                     Row::upload(-1, 0),  Row::choose(min),      Row::choose(max)};
  for (const Row& row : extremes) {
    EXPECT_FALSE(RemoteMenuTag::selection(row, snapshot));
    EXPECT_EQ(RemoteMenuTag::checksum(row, snapshot), 0);
    const std::int64_t tag = RemoteMenuTag::tag(row, snapshot);
    EXPECT_GE(tag, RemoteMenuTag::firstTag);
    EXPECT_LE(tag, RemoteMenuTag::lastTag);
    // Reducing the indexes can land on a real place: upload(0, max) becomes the tag of choose(0)
    // with checksum 0. That checksum is what keeps it from resolving.
    EXPECT_FALSE(RemoteMenuTag::resolve(tag, snapshot));
  }
  // Slot and connection bits are the indexes modulo 8 and 64.
  EXPECT_EQ(RemoteMenuTag::tag(Row::upload(0, max), snapshot), 0xA000000);       // (max + 1) mod 8 = 0
  // The remainder here is the non-negative one: -1 becomes 63, whereas the % operator of C++ would
  // give -1.
  EXPECT_EQ(RemoteMenuTag::tag(Row::upload(-1, 0), snapshot), 0xA000000 + 63 * 8 + 1);
  // Identifiers do not reduce the index but write it out in full, sign included.
  EXPECT_EQ(Resolver::identifier(exampleID, min),
            "orvane.remote-upload.11111111-2222-4333-8444-555555555555.-9223372036854775808");
}

TEST(RemoteMenuTag, ConnectionIndexWrapsAtSixtyFour) {
  std::vector<RemoteMenuConnection> many;
  for (int i = 0; i < 68; ++i) many.push_back(menuConnection(Uuid::random(), {"/f"}));
  const std::int64_t tag3 = RemoteMenuTag::tag(Row::upload(3, 0), many);
  const std::int64_t tag67 = RemoteMenuTag::tag(Row::upload(67, 0), many);
  // 67 mod 64 is 3, so the lowest nine bits of both tags are 3 * 8 + 1 = 25. What tells the two
  // apart is the checksum above them.
  EXPECT_EQ(tag3 & 0x1FF, tag67 & 0x1FF);
  EXPECT_NE(tag3, tag67);
  // Decoding this tag yields place 3, where the checksum does not fit. The search through all rows
  // then has to reach place 67.
  EXPECT_EQ(RemoteMenuTag::resolve(tag67, many), RemoteMenuTag::selection(Row::upload(67, 0), many));
  EXPECT_EQ(RemoteMenuTag::resolve(tag3, many), RemoteMenuTag::selection(Row::upload(3, 0), many));
}

TEST(RemoteMenuTag, EqualChecksumsMakeStaleTagsAmbiguous) {
  // The same connection twice gives rows with equal checksums.
  const auto twin = menuConnection(exampleID, {"/Public"});
  const std::vector<RemoteMenuConnection> before = {menuConnection(Uuid::random(), {"/x"}), twin, twin};
  // Place 2 has an equal checksum, but a tag that fits at its own place is taken without looking
  // for others.
  const std::int64_t direct = RemoteMenuTag::tag(Row::upload(1, 0), before);
  EXPECT_EQ(RemoteMenuTag::resolve(direct, before), (Selection{exampleID, "/Public"}));  // direct match accepted
  const std::vector<RemoteMenuConnection> after = {twin, twin};
  // This tag stood for "/x", which is gone. Its place now holds a twin, which must not be taken
  // instead.
  EXPECT_EQ(RemoteMenuTag::resolve(RemoteMenuTag::tag(Row::upload(0, 0), before), after), std::nullopt);
  // Stale (position 2 is gone) and two candidates: nothing.
  EXPECT_FALSE(RemoteMenuTag::resolve(RemoteMenuTag::tag(Row::upload(2, 0), before), after));
  // Choose rows follow the same rule: place 2 is gone and both remaining twins fit.
  EXPECT_FALSE(RemoteMenuTag::resolve(RemoteMenuTag::tag(Row::choose(2), {twin, twin, twin}), {twin, twin}));
}

TEST(RemoteMenuTag, ChooseAndUploadTagsNeverCross) {
  // Find a folder id whose upload-row checksum equals the connection's choose-row checksum.
  const auto chooseSum = RemoteMenuTag::checksum(Row::choose(0), {menuConnection(exampleID, {})});
  std::string collider;
  // A checksum has 15 bits, so it takes 32,768 values, and a match is expected after about that
  // many tries. The bound of a million stops a search that finds none.
  for (int i = 0; i < 1'000'000 && collider.empty(); ++i) {
    const std::string candidate = "/c" + std::to_string(i);
    if (RemoteMenuTag::checksum(Row::upload(0, 0), {menuConnection(exampleID, {candidate})}) == chooseSum)
      collider = candidate;
  }
  ASSERT_FALSE(collider.empty());

  const std::vector<RemoteMenuConnection> before = {menuConnection(Uuid::random(), {}),
                                                    menuConnection(exampleID, {collider})};
  const auto uploadTag = RemoteMenuTag::tag(Row::upload(1, 0), before);
  const auto chooseTag = RemoteMenuTag::tag(Row::choose(1), before);
  // The sum looked for was taken from a connection without folders, and here it has one. The bits
  // agree, so a choose row's checksum does not depend on the folder list.
  EXPECT_EQ(uploadTag >> 9, chooseTag >> 9);  // same checksum bits

  // The upload row is gone; only a choose row carries the checksum.
  EXPECT_FALSE(RemoteMenuTag::resolve(uploadTag, {menuConnection(exampleID, {})}));
  // The choose tag, stale, finds the choose row and not the colliding upload row.
  EXPECT_EQ(RemoteMenuTag::resolve(chooseTag, {menuConnection(exampleID, {collider})}),
            (Selection{exampleID, std::nullopt}));
}

TEST(RemoteMenuSelectionResolver, IdentifierParsingTable) {
  const std::vector<RemoteMenuConnection> snapshot = {menuConnection(exampleID, {"/a", "/b"})};
  const std::string uuid = "11111111-2222-4333-8444-555555555555";
  struct Case {
    std::string identifier;
    std::optional<std::string> destinationID;
  };
  // The index may carry a plus sign, but spaces, fractions, an empty index and numbers beyond 64
  // bits are refused. The prefix must match in case, and a choose identifier does not pass for an
  // upload one, even with an index added.
  const std::vector<Case> cases = {
      {"orvane.remote-upload." + uuid + ".0", "/a"},
      {"orvane.remote-upload.11111111-2222-4333-8444-555555555555.+1", "/b"},
      {"ORVANE.remote-upload." + uuid + ".0", std::nullopt},
      {"orvane.remote-upload.11111111-2222-4333-8444-555555555555.1", "/b"},
      {"orvane.remote-upload." + uuid + ".-1", std::nullopt},
      {"orvane.remote-upload." + uuid + ".2", std::nullopt},
      {"orvane.remote-upload." + uuid + ".", std::nullopt},
      {"orvane.remote-upload." + uuid + ".1.5", std::nullopt},
      {"orvane.remote-upload." + uuid + ". 1", std::nullopt},
      {"orvane.remote-upload." + uuid + ".99999999999999999999", std::nullopt},
      {"orvane.remote-upload." + uuid, std::nullopt},
      {"orvane.remote-choose." + uuid + ".0", std::nullopt},
      {"orvane.remote-upload.22222222-2222-4333-8444-555555555555.0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = Resolver::destination(c.identifier, snapshot);
    EXPECT_EQ(found.has_value(), c.destinationID.has_value()) << c.identifier;
    // Both are tested so that a mismatch already reported above does not lead to dereferencing an
    // empty value.
    if (found && c.destinationID) {
      EXPECT_EQ(found->destinationID, *c.destinationID) << c.identifier;
    }
  }
  // Upper-case UUIDs are accepted.
  EXPECT_TRUE(Resolver::destination("orvane.remote-upload.AAAAAAAA-2222-4333-8444-555555555555.0",
                                    {menuConnection(*Uuid::parse("aaaaaaaa-2222-4333-8444-555555555555"), {"/a"})}));
  // The first connection with the UUID decides; later ones are not tried.
  EXPECT_FALSE(Resolver::destination("orvane.remote-upload." + uuid + ".1",
                                     {menuConnection(exampleID, {"/a"}), menuConnection(exampleID, {"/a", "/b"})}));

  EXPECT_EQ(Resolver::chooseConnectionID("orvane.remote-choose." + uuid), exampleID);
  EXPECT_EQ(Resolver::chooseConnectionID("orvane.remote-choose.11111111-2222-4333-8444-555555555555"), exampleID);
  // The UUID has to end the identifier: one extra dot or space is enough to refuse it, as is the
  // prefix of the other kind.
  for (const std::string& bad : {"orvane.remote-choose." + uuid + ".", "orvane.remote-choose." + uuid + " ",
                                 "orvane.remote-upload." + uuid, std::string("orvane.remote-choose."), std::string("")})
    EXPECT_FALSE(Resolver::chooseConnectionID(bad)) << bad;
}
