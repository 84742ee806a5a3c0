/*
 * Pins down the connection model: which stored records decode and with what defaults, how values
 * compare and hash, how recent folders are kept, and what labels the menu shows. Most decoding
 * tests start from one minimal JSON record and append fields to it, so each case differs in a
 * single point. The folder tests build values directly and compare ids in order. Texts that are
 * canonically equivalent in Unicode count as equal throughout, though their bytes differ.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Core/Json.hpp"
#include "RemoteConnections/RemoteConnection.hpp"
#include "RemoteConnections/RemoteMenuConnection.hpp"

using namespace orvane;
namespace json = orvane::platform::json;

namespace {

// It holds digits and hyphens but no letters, so it reads the same after the id is written back in
// upper case.
const std::string uuidText = "11111111-2222-4333-8444-555555555555";

// The web URL stays unset, which matters where the encoded form is checked.
RemoteDestination folder(std::string id, std::string displayPath = "") {
  return RemoteDestination{.id = std::move(id), .displayPath = std::move(displayPath)};
}

std::vector<std::string> ids(const std::vector<RemoteDestination>& folders) {
  std::vector<std::string> out;
  for (const auto& f : folders) out.push_back(f.id);
  return out;
}

RemoteConnection decode(const std::string& text) { return RemoteConnection::fromJSON(json::parse(text)); }

// `extra` goes in just before the closing brace, so it must be empty or begin with a comma. The
// record holds just what decoding requires: id, name, kind and destination.
std::string minimalRecord(const std::string& extra = "") {
  return R"({"id":")" + uuidText + R"(","name":"NAS","kind":"ftps","destination":{"id":"/in","displayPath":"/in"})" +
         extra + "}";
}

}  // namespace

TEST(RemoteConnectionKind, NamesAndDisplayNames) {
  EXPECT_EQ(rawValue(RemoteConnectionKind::googleDrive), "googleDrive");
  EXPECT_EQ(displayName(RemoteConnectionKind::googleDrive), "Google Drive");
  EXPECT_EQ(displayName(RemoteFTPSMode::implicitTLS), "Implicit (port 990)");
  EXPECT_EQ(fromRawValue<RemoteCollisionPolicy>("overwrite"), RemoteCollisionPolicy::overwrite);
  EXPECT_FALSE(fromRawValue<RemoteConnectionKind>("SMB"));  // case-sensitive
  EXPECT_EQ(allCases<RemoteAuthenticationKind>().size(), 3u);
}

TEST(RemoteConnection, OlderRecordDecodesWithDefaults) {
  // Fields that are absent must not make decoding fail; each gets the default checked below.
  const RemoteConnection c = decode(minimalRecord());
  EXPECT_EQ(c.id.uppercaseString(), "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(c.host, "");
  EXPECT_FALSE(c.port);
  EXPECT_EQ(c.username, "");
  EXPECT_EQ(c.authentication, RemoteAuthenticationKind::password);
  EXPECT_EQ(c.collisionPolicy, RemoteCollisionPolicy::rename);
  EXPECT_TRUE(c.isEnabled);
  EXPECT_EQ(c.ftpsMode, RemoteFTPSMode::explicitTLS);
  EXPECT_TRUE(c.recentDestinations.empty());

  // Null reads as missing.
  const RemoteConnection nulls = decode(minimalRecord(
      R"(,"host":null,"port":null,"isEnabled":null,"ftpsMode":null,"recentDestinations":null,"authentication":null)"));
  EXPECT_EQ(nulls, c);
}

// A missing mode is worked out from the port: 990 gives implicit TLS, another port or none gives
// explicit TLS. A stored mode wins over the port, as the last case shows. The number may be
// written 990.0, since it is still whole.
TEST(RemoteConnection, FTPSModeDefaultFollowsPort) {
  struct Case {
    std::string extra;
    RemoteFTPSMode mode;
  };
  const std::vector<Case> cases = {
      {R"(,"port":990)", RemoteFTPSMode::implicitTLS},
      {R"(,"port":990.0)", RemoteFTPSMode::implicitTLS},
      {R"(,"port":21)", RemoteFTPSMode::explicitTLS},
      {"", RemoteFTPSMode::explicitTLS},
      {R"(,"port":990,"ftpsMode":"explicitTLS")", RemoteFTPSMode::explicitTLS},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(minimalRecord(c.extra)).ftpsMode, c.mode) << c.extra;
}

TEST(RemoteConnection, MalformedRecordsFailToDecode) {
  // Each record breaks one rule: an unknown kind, an id that is no plain UUID (braces are
  // refused), a missing id or destination, a value of the wrong JSON type, a wrongly cased policy
  // name, or a folder that is incomplete or has a bad URL. A port of 2.5 fails because it is not
  // whole, and an `isEnabled` of 1 because a number is not a boolean.
  const std::vector<std::string> bad = {
      R"({"id":"11111111-2222-4333-8444-555555555555","name":"x","kind":"webdav","destination":{"id":"","displayPath":""}})",
      R"({"id":"not-a-uuid","name":"x","kind":"smb","destination":{"id":"","displayPath":""}})",
      R"({"id":"{11111111-2222-4333-8444-555555555555}","name":"x","kind":"smb","destination":{"id":"","displayPath":""}})",
      R"({"name":"x","kind":"smb","destination":{"id":"","displayPath":""}})",
      R"({"id":"11111111-2222-4333-8444-555555555555","name":"x","kind":"smb"})",
      minimalRecord(R"(,"port":"21")"),
      minimalRecord(R"(,"port":2.5)"),
      minimalRecord(R"(,"isEnabled":1)"),
      minimalRecord(R"(,"collisionPolicy":"Rename")"),
      minimalRecord(R"(,"recentDestinations":{})"),
      minimalRecord(R"(,"recentDestinations":[{"id":"/a"}])"),
      R"({"id":")" + uuidText + R"(","name":"x","kind":"smb","destination":{"id":"","displayPath":"","webURL":"a b"}})",
  };
  // The texts are well-formed JSON, so the error must come from decoding the record and not from
  // parsing.
  for (const auto& text : bad) EXPECT_THROW(decode(text), json::DecodingError) << text;
  // Lower-case UUID text and unknown keys are fine.
  EXPECT_NO_THROW(decode(R"({"id":"aaaaaaaa-2222-4333-8444-555555555555","name":"x","kind":"smb","extra":1,)"
                         R"("destination":{"id":"","displayPath":""}})"));
}

TEST(RemoteConnection, EncodesAndDecodesToAnEqualValue) {
  RemoteConnection c = decode(minimalRecord());
  // An unset port is left out of the record, not written as null, whereas an empty list of recent
  // folders is written as an empty array.
  EXPECT_FALSE(c.toJSON().contains("port"));
  EXPECT_EQ(c.toJSON()["recentDestinations"], json::Json::array());
  EXPECT_EQ(c.toJSON()["id"], uuidText);
  EXPECT_EQ(RemoteConnection::fromJSON(c.toJSON()), c);

  c.port = 2121;
  c.destination.webURL = platform::URL::parse("https://example.com/files");
  c.recentDestinations = {folder("/a", "A"), folder("/b")};
  c.isEnabled = false;
  c.ftpsMode = RemoteFTPSMode::implicitTLS;
  // This round trip goes through text as well, with values that differ from the defaults, so a
  // field lost on the way could not be hidden by its default.
  const auto again = RemoteConnection::fromJSON(json::parse(json::encode(c.toJSON())));
  EXPECT_EQ(again, c);
  EXPECT_EQ(again.destination.webURL->absoluteString(), "https://example.com/files");
  EXPECT_FALSE(c.recentDestinations[1].toJSON().contains("webURL"));
}

// `value` and `equivalent` are equal without being byte for byte the same
// (canonically equivalent texts): they hash alike and a hashed set keeps one.
// Each of `others` differs in one field and hashes differently.
template <class T>
void expectHashAgreesWithEquality(const T& value, const T& equivalent, const std::vector<T>& others) {
  // std::hash does not promise different hashes for different values. The samples are still
  // required to differ, because that shows each changed field takes part in the hash.
  const std::hash<T> hash;
  EXPECT_EQ(value, equivalent);
  EXPECT_EQ(hash(value), hash(equivalent));
  std::unordered_set<T> set{value, equivalent};
  for (std::size_t i = 0; i < others.size(); ++i) {
    EXPECT_NE(others[i], value) << i;
    EXPECT_NE(hash(others[i]), hash(value)) << i;
    set.insert(others[i]);
  }
  // `value` and `equivalent` take one place between them. The count also comes out too small if
  // two of `others` equal each other.
  EXPECT_EQ(set.size(), 1 + others.size());
}

TEST(RemoteConnection, ModelValuesHashAsTheyCompare) {
  // Both spell "Café": the first with the single character C3 A9, the second with "e" followed by
  // the combining accent CC 81.
  const std::string composed = "Caf\xC3\xA9", decomposed = "Cafe\xCC\x81";
  const RemoteDestination destination{"/" + composed, composed, platform::URL::parse("https://example.com/")};
  RemoteDestination equivalentDestination = destination;
  equivalentDestination.id = "/" + decomposed;
  equivalentDestination.displayPath = decomposed;
  // The value is taken by copy, so the original stays unchanged and each sample differs from it in
  // one field.
  const auto changed = [](auto value, auto change) {
    change(value);
    return value;
  };
  expectHashAgreesWithEquality(destination, equivalentDestination,
                               {changed(destination, [](auto& d) { d.id = "/other"; }),
                                changed(destination, [](auto& d) { d.displayPath = "other"; }),
                                changed(destination, [](auto& d) { d.webURL.reset(); })});

  RemoteConnection connection = decode(minimalRecord());
  connection.name = composed;
  connection.destination = destination;
  // Two different recent folders are needed: swapping them shows that order counts, and dropping
  // one shows that length does.
  connection.recentDestinations = {folder("/a"), destination};
  RemoteConnection equivalentConnection = connection;
  equivalentConnection.name = decomposed;
  equivalentConnection.recentDestinations[1] = equivalentDestination;
  // The two connections differ in the bytes of the name and of the second recent folder. Among the
  // samples, a port of 0 must not be taken for an unset port.
  expectHashAgreesWithEquality(
      connection, equivalentConnection,
      {changed(connection, [](auto& c) { c.id = *platform::Uuid::parse("11111111-2222-4333-8444-555555555556"); }),
       changed(connection, [](auto& c) { c.name = "NAS"; }),
       changed(connection, [](auto& c) { c.kind = RemoteConnectionKind::sftp; }),
       changed(connection, [](auto& c) { c.host = "nas.local"; }),
       changed(connection, [](auto& c) { c.port = 0; }),
       changed(connection, [](auto& c) { c.username = "ada"; }),
       changed(connection, [](auto& c) { c.destination = folder("/in"); }),
       changed(connection, [](auto& c) { c.authentication = RemoteAuthenticationKind::oauth; }),
       changed(connection, [](auto& c) { c.collisionPolicy = RemoteCollisionPolicy::skip; }),
       changed(connection, [](auto& c) { c.isEnabled = false; }),
       changed(connection, [](auto& c) { c.ftpsMode = RemoteFTPSMode::implicitTLS; }),
       changed(connection, [](auto& c) { std::swap(c.recentDestinations[0], c.recentDestinations[1]); }),
       changed(connection, [](auto& c) { c.recentDestinations.pop_back(); })});

  // Menu values built from equal connections must be equal in turn, even though the names differ
  // in their bytes.
  const RemoteMenuConnection menu(connection);
  const RemoteMenuConnection equivalentMenu(equivalentConnection);
  expectHashAgreesWithEquality(menu, equivalentMenu,
                               {changed(menu, [](auto& m) { m.name = "NAS"; }),
                                changed(menu, [](auto& m) { m.kind = RemoteConnectionKind::oneDrive; }),
                                changed(menu, [](auto& m) { m.destinations[0].label = "elsewhere"; }),
                                changed(menu, [](auto& m) { m.destinations.pop_back(); })});
  expectHashAgreesWithEquality(menu.destinations[0], equivalentMenu.destinations[0],
                               {changed(menu.destinations[0], [](auto& e) { e.id = "/x"; }),
                                changed(menu.destinations[0], [](auto& e) { e.label = "x"; })});
}

// Remembering a folder first removes older entries with its id, then puts it in front. The primary
// folder never joins the recent ones, since the menu shows it anyway.
TEST(RemoteConnection, RememberKeepsNewestFirstWithoutThePrimary) {
  RemoteConnection c;
  c.destination = folder("P");
  c.recentDestinations = {folder("A"), folder("B"), folder("C")};

  auto remembered = c;
  // B moves to the front from the middle; A and C keep their order.
  remembered.remember(folder("B"));
  EXPECT_EQ(ids(remembered.recentDestinations), (std::vector<std::string>{"B", "A", "C"}));

  remembered = c;
  // The id alone decides, so a different display path does not let the primary folder in.
  remembered.remember(folder("P", "other path"));
  EXPECT_EQ(ids(remembered.recentDestinations), (std::vector<std::string>{"A", "B", "C"}));

  c.recentDestinations = {folder("1"), folder("2"), folder("3"), folder("4"), folder("5"), folder("6")};
  // Six recent folders are kept: "7" enters at the front and "6", the oldest, drops off the end.
  c.remember(folder("7"));
  EXPECT_EQ(ids(c.recentDestinations), (std::vector<std::string>{"7", "1", "2", "3", "4", "5"}));

  // Both older copies go; the folder is compared by id alone.
  c.recentDestinations = {folder("X", "old"), folder("A"), folder("X", "older")};
  c.remember(folder("X", "new"));
  ASSERT_EQ(ids(c.recentDestinations), (std::vector<std::string>{"X", "A"}));
  // The surviving entry is the one just passed in, so a changed display path replaces the stored
  // one.
  EXPECT_EQ(c.recentDestinations[0].displayPath, "new");
}

TEST(RemoteConnection, CanonicallyEquivalentIdsAreOneFolder) {
  // The letter "ä" is one character in `nfc` (C3 A4) and "a" with a combining mark (CC 88) in
  // `nfd`.
  const std::string nfc = "/M\xC3\xA4rz", nfd = "/Ma\xCC\x88rz";
  RemoteConnection c;
  c.destination = folder("/other");
  c.recentDestinations = {folder(nfd), folder("/x")};
  c.remember(folder(nfc));
  EXPECT_EQ(c.recentDestinations.size(), 2u);
  // Strings are compared byte for byte here, which shows that the new spelling replaced the old
  // one.
  EXPECT_EQ(c.recentDestinations[0].id, nfc);

  c.destination = folder(nfc);
  // The recent folder is now the primary folder in another spelling, so the menu lists it once, in
  // the primary's spelling.
  c.recentDestinations = {folder(nfd), folder("/x")};
  EXPECT_EQ(ids(c.menuDestinations()), (std::vector<std::string>{nfc, "/x"}));
  c.remember(folder("/y"));
  // Remembering "/y" also clears out the stored entry that equals the primary folder; otherwise
  // `nfd` would still stand between "/y" and "/x".
  EXPECT_EQ(ids(c.recentDestinations), (std::vector<std::string>{"/y", "/x"}));
}

TEST(RemoteConnection, MenuDestinations) {
  RemoteConnection c;
  c.destination = folder("P", "/p");
  // The second "P" repeats the primary id and is dropped, so the primary's display path stays. A
  // folder with both texts empty is dropped as well, while one with an empty id but a display path
  // is kept.
  c.recentDestinations = {folder("P", "/elsewhere"), folder("A"), folder("", ""), folder("", "/shown"),
                          folder("", "/shown-again")};
  const auto menu = c.menuDestinations();
  ASSERT_EQ(ids(menu), (std::vector<std::string>{"P", "A", ""}));
  EXPECT_EQ(menu[0].displayPath, "/p");
  EXPECT_EQ(menu[2].displayPath, "/shown");  // empty ids count as one id

  c.recentDestinations.clear();
  for (int i = 1; i <= 7; ++i) c.recentDestinations.push_back(folder(std::to_string(i)));
  // The menu holds the primary folder and at most five recent ones, so "6" and "7" are left out.
  EXPECT_EQ(ids(c.menuDestinations()), (std::vector<std::string>{"P", "1", "2", "3", "4", "5"}));

  // A primary folder without id and display path gets no row, and the menu starts with the first
  // recent folder.
  c.destination = folder("", "");
  EXPECT_EQ(ids(c.menuDestinations()).front(), "1");
}

// Outside SMB the label is the trimmed display path, then the id if that is empty, then "/". For
// SMB it is the share name from the host joined to the display path without its outer slashes; the
// id is not used, so "/id" with an empty path gives "/".
TEST(RemoteConnection, LabelsTable) {
  struct Case {
    RemoteConnectionKind kind;
    std::string host;
    RemoteDestination folder;
    std::string label;
  };
  // This is U+2003, a space outside ASCII that must be trimmed along with blanks and tabs.
  const std::string emSpace = "\xE2\x80\x83";
  // The SMB share is the first path component of the host, percent-decoded: "
  // nas.local/Team%20Docs/sub " gives "Team Docs". A host without a path gives no share, nor does
  // one with the afp scheme, so the display path stands alone.
  const std::vector<Case> cases = {
      {RemoteConnectionKind::sftp, "", folder("x", "  /var/www  "), "/var/www"},
      {RemoteConnectionKind::sftp, "", folder("x", "\t" + emSpace + "/a" + emSpace), "/a"},
      {RemoteConnectionKind::sftp, "", folder("x", "\n/a\n"), "\n/a\n"},  // line breaks stay
      {RemoteConnectionKind::ftp, "", folder("/incoming", ""), "/incoming"},
      {RemoteConnectionKind::ftp, "", folder("/incoming", "   "), "/incoming"},
      {RemoteConnectionKind::ftp, "", folder("", ""), "/"},
      {RemoteConnectionKind::smb, "smb://nas.local/Public", folder("x", "/Projects/2024/"), "Public/Projects/2024"},
      {RemoteConnectionKind::smb, "smb://nas.local/Public", folder("x", "/"), "Public"},
      {RemoteConnectionKind::smb, " nas.local/Team%20Docs/sub ", folder("x", ""), "Team Docs"},
      {RemoteConnectionKind::smb, "nas.local", folder("x", "Docs"), "Docs"},
      {RemoteConnectionKind::smb, "nas.local", folder("/id", ""), "/"},
      {RemoteConnectionKind::smb, "", folder("/id", ""), "/"},
      {RemoteConnectionKind::smb, "afp://nas/Share", folder("/id", " Docs "), "Docs"},
  };
  for (const auto& c : cases) {
    RemoteConnection connection;
    connection.kind = c.kind;
    connection.host = c.host;
    // The folder is passed in while the connection's own destination is still unset, so the label
    // depends on kind, host and the given folder.
    EXPECT_EQ(connection.label(c.folder), c.label) << c.host << " " << c.folder.displayPath;
    connection.destination = c.folder;
    // Once the same folder is the primary destination, the shorter call must give the same text.
    EXPECT_EQ(connection.destinationLabel(), c.label);
  }
}
