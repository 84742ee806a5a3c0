/*
 * Checks the way from a clicked menu row to the request for the main application. The tests build
 * a menu or a single row, click it through performAction or call perform with a selector, and look
 * at the requests gathered in sent, the URLs in workspace.opened and the captured log. Selection,
 * snapshot and modifier flags are shared state read at the click, so they have to be set before
 * it. The last test sends through the real mailbox and reads the request back.
 */
#include <functional>

#include "OrvaneActionKit/FinderActionPreferenceKey.hpp"
#include "OrvaneSync/FinderMenuItemCatalog_p.hpp"
#include "OrvaneSync/tests/FinderSyncFixture.hpp"
#include "Platform/HostUI/ModifierFlags.hpp"
#include "Platform/System/Log.hpp"
#include "RemoteConnections/RemoteMenuTag.hpp"

using namespace orvane;
using namespace orvane::testing;
using platform::MenuItem;
namespace kind = platform::finder_menu_kind;
namespace key = FinderActionPreferenceKey;

namespace {

const auto serverID = *platform::Uuid::parse("11111111-2222-4333-8444-555555555555");
// Parsed from upper case while the expected text below is lower case, so a request that kept the
// original spelling would fail the comparison.
const auto backupID = *platform::Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
constexpr const char* serverLower = "11111111-2222-4333-8444-555555555555";
constexpr const char* backupLower = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// Two destinations give the index in an identifier something to choose between: 0 is "/Public" and
// 1 is "/In".
RemoteMenuConnection server() {
  return RemoteMenuConnection(serverID, "Studio NAS", RemoteConnectionKind::smb,
                              {{"/Public", "Public"}, {"/In", "In"}});
}
RemoteMenuConnection backup(const char* name = "Backup") {
  return RemoteMenuConnection(backupID, name, RemoteConnectionKind::sftp, {{"/srv", "srv"}});
}

// Goes through the tree depth first and visits the items that have a selector. Items that only
// open a submenu have none, so they are passed over and their children visited.
void forEachActionItem(const platform::Menu& menu, const std::function<void(const MenuItem&)>& visit) {
  for (const auto& item : menu.items()) {
    if (item->selector()) visit(*item);
    if (item->submenu()) forEachActionItem(*item->submenu(), visit);
  }
}

// Keeps a missing key apart from an empty value, which the tests for absent IDs rely on.
std::optional<std::string> option(const IPCRequest& request, std::string_view name) {
  const auto it = request.context().options.find(name);
  if (it == request.context().options.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// Clicks through whole menus instead of naming rows, so an action added to the menu is covered
// without a change here.
TEST_F(FinderSyncTest, EveryItemOfTheMenuSendsOneRequestForItsAction) {
  applications->installed = {"com.apple.Terminal", "net.kovidgoyal.kitty"};
  settings->set(key::favoriteDestinations,
                platform::PropertyArray{platform::PropertyDictionary{{"name", "Inbox"}, {"path", "/in"}}});
  setSnapshot({server()});
  const auto sync = make();
  int clicked = 0;
  // A folder, archives, images and nothing at all make the policy offer different rows. The
  // trailing slash marks the first path as a folder.
  for (const auto& selection :
       {std::vector<std::string>{"/p/Photos/"}, std::vector<std::string>{"/p/a.zip", "/p/b.zip"},
        std::vector<std::string>{"/p/a.jpg", "/p/b.png"}, std::vector<std::string>{}}) {
    select(selection, "/p");
    const auto menu = sync->buildMenu(kind::contextualMenuForItems);
    forEachActionItem(*menu, [&](const MenuItem& item) {
      // Emptied before each click, so the size check below counts the requests of this row alone.
      sent.clear();
      // A failed ASSERT leaves only the lambda, so the walk goes on with the next row, and the
      // title in the message tells which one failed.
      ASSERT_TRUE(item.performAction()) << item.title();
      ASSERT_EQ(sent.size(), 1u) << item.title();
      const auto& request = sent[0];
      EXPECT_EQ(request.schemaVersion(), 2);
      EXPECT_EQ(FinderMenuItemCatalog::item(request.action()).selector, *item.selector());
      EXPECT_EQ(request.context().source, FinderActionContext::Source::itemsContextMenu);
      std::vector<std::string> expected;
      // Requests hold the folder without its slash: "/p/Photos/" is expected as "/p/Photos".
      for (const auto& p : selection) expected.push_back(p.back() == '/' ? p.substr(0, p.size() - 1) : p);
      EXPECT_EQ(request.context().selection, expected);
      EXPECT_EQ(request.context().target, "/p");
      // The source travels in its own field of the context and must not turn up a second time
      // among the options.
      EXPECT_FALSE(option(request, "source"));
      // Only the rows under a destination carry its folder.
      const bool destinationRow = item.title() == "Copy Here" || item.title() == "Move Here";
      EXPECT_EQ(option(request, "destinationPath"), destinationRow ? std::optional<std::string>("/in") : std::nullopt);
      if (request.action() == FinderAction::uploadToRemote) {
        EXPECT_EQ(option(request, "connectionID"), serverLower);
        EXPECT_TRUE(option(request, "destinationID"));
      }
      ++clicked;
    });
  }
  // Without a lower bound the test would also pass on menus with no rows, where none of the checks
  // above run.
  EXPECT_GT(clicked, 40);
  // Each click wakes the main application once, because it does not count as running here.
  EXPECT_EQ(workspace.opened.size(), static_cast<std::size_t>(clicked));
}

// Covers both sides of the rule: two listed actions are dropped, while ping, which needs no items,
// goes out with the target alone.
TEST_F(FinderSyncTest, ActionsThatNeedASelectionSendNothingWithoutOne) {
  const auto sync = make();
  select({}, "/Users/a/Empty");
  sync->perform("batchRename:", nullptr);
  sync->perform("uploadToRemote:", nullptr);
  EXPECT_TRUE(sent.empty());

  // ping from the container menu of an empty folder goes out with the folder as target.
  const auto ping = MenuItem::make("Ping Orvane", "pingApp:");
  ping->setRepresentedObject(std::string("containerContextMenu"));
  // performAction needs a target to deliver to. The row made further down has none, since it is
  // handed to perform directly.
  ping->setTarget(sync);
  ASSERT_TRUE(ping->performAction());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].action(), FinderAction::ping);
  EXPECT_EQ(sent[0].context().source, FinderActionContext::Source::containerContextMenu);
  EXPECT_TRUE(sent[0].context().selection.empty());
  EXPECT_EQ(sent[0].context().target, "/Users/a/Empty");
  // With nothing selected the target is the single path of the request.
  EXPECT_EQ(sent[0].paths(), std::vector<std::string>{"/Users/a/Empty"});

  // Without a sender or with a source name nobody knows, the source is unknown.
  sync->perform("pingApp:", nullptr);
  const auto odd = MenuItem::make("x", "pingApp:");
  odd->setRepresentedObject(std::string("dock"));
  sync->perform("pingApp:", odd.get());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].context().source, FinderActionContext::Source::unknown);
  EXPECT_EQ(sent[2].context().source, FinderActionContext::Source::unknown);
}

// The selection changes between building and clicking, so a context kept from the menu would show
// up as "/p/a.txt" in the request.
TEST_F(FinderSyncTest, ModifiersAndSelectionAreThoseOfTheClick) {
  const auto sync = make();
  select({"/p/a.txt"}, "/p");
  const auto menu = sync->buildMenu(kind::contextualMenuForItems);
  select({"/p/b.jpg", "/p/c.jpg"}, "/p");
  platform::ModifierFlags::setCurrent(platform::ModifierFlags::option);
  // The title is still the singular one, as one file was selected when the menu was built, though
  // two paths are sent.
  ASSERT_TRUE(itemAt(menu, "Orvane/Copy/Copy Path")->performAction());
  // The flags are global to the process; left set, they would leak into later tests.
  platform::ModifierFlags::setCurrent(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].context().modifiers, FinderModifierKeys::option);
  EXPECT_EQ(sent[0].context().selection, (std::vector<std::string>{"/p/b.jpg", "/p/c.jpg"}));
  // The fact is worked out again too: the "a.txt" of the time of building would have given
  // "false".
  EXPECT_EQ(option(sent[0], "selectionAllJPEG"), "true");
}

// The request is sent in both halves; only the launch depends on whether the application runs. The
// running case comes first, so the single URL found at the end must stem from the second click.
TEST_F(FinderSyncTest, WakeUpOnlyWhenTheMainApplicationIsNotRunning) {
  const auto sync = make();
  select({"/p/a.txt"});
  platform::LogCapture log;
  workspace.running = true;
  sync->perform("copyPaths:", nullptr);
  EXPECT_TRUE(workspace.opened.empty());
  EXPECT_TRUE(log.contains("Sent copyPaths"));
  EXPECT_FALSE(log.contains("Launching main app via URL scheme"));

  workspace.running = false;
  sync->perform("copyPaths:", nullptr);
  EXPECT_EQ(workspace.opened, std::vector<std::string>{"orvane://wake"});
  EXPECT_TRUE(log.contains("Launching main app via URL scheme"));
}

// Exactly one record means that neither the "Sent" line nor the launch line was written after the
// error.
TEST_F(FinderSyncTest, AFailedSendIsLoggedAndNothingElseHappens) {
  const auto sync = make();
  select({"/p/a.txt"});
  refuseSend = true;
  platform::LogCapture log;
  sync->perform("copyPaths:", nullptr);
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, platform::LogLevel::error);
  EXPECT_EQ(records[0].message,
            std::string("Mailbox send failed: ") + Mailbox::MailboxError::containerUnavailable().what());
  EXPECT_TRUE(workspace.opened.empty());
}

TEST_F(FinderSyncTest, RemoteRowsFindTheirConnectionAtClickTime) {
  setSnapshot({server(), backup()});
  const auto sync = make();
  select({"/p/a.txt"}, "/p");
  const auto menu = sync->buildMenu(kind::contextualMenuForItems);
  const auto in = itemAt(menu, "Orvane/Upload To/Studio NAS/In");
  const auto choose = itemAt(menu, "Orvane/Upload To/Backup/Choose Folder…");

  // The snapshot changed since the menu was built: a connection was put in front.
  const auto other = RemoteMenuConnection(*platform::Uuid::parse("22222222-2222-4222-8222-222222222222"), "Other",
                                          RemoteConnectionKind::ftp, {{"/x", "x"}, {"/y", "y"}});
  // Studio NAS moves from position 0 to 1 and Backup from 1 to 2. The rows built before must still
  // name the connections they were shown for, not those now standing at the old positions.
  setSnapshot({other, server(), backup()});
  ASSERT_TRUE(in->performAction());
  ASSERT_TRUE(choose->performAction());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(option(sent[0], "connectionID"), serverLower);
  EXPECT_EQ(option(sent[0], "destinationID"), "/In");
  EXPECT_EQ(option(sent[1], "connectionID"), backupLower);
  // A choose row settles the connection only; a destination ID here would stand for a folder
  // nobody picked.
  EXPECT_FALSE(option(sent[1], "destinationID"));
}

TEST_F(FinderSyncTest, AStaleTagFallsBackToTheIdentifier) {
  setSnapshot({server()});
  const auto sync = make();
  select({"/p/a.txt"}, "/p");
  // A sender with a tag that no longer resolves, an identifier and no represented object.
  auto row = MenuItem::make("In", "uploadToRemote:");
  row->setTag(RemoteMenuTag::firstTag + 5);
  // The number at the end is the zero-based destination, so 1 means "/In".
  row->setIdentifier(std::string("orvane.remote-upload.11111111-2222-4333-8444-555555555555.1"));
  sync->perform("uploadToRemote:", row.get());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(option(sent[0], "connectionID"), serverLower);
  EXPECT_EQ(option(sent[0], "destinationID"), "/In");

  // Nothing identifies the connection: the upload goes out without it, silently.
  platform::LogCapture log;
  // The server has two destinations, so index 7 matches none and the last way of finding the
  // connection fails.
  row->setIdentifier(std::string("orvane.remote-upload.11111111-2222-4333-8444-555555555555.7"));
  sync->perform("uploadToRemote:", row.get());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(option(sent[1], "connectionID"));
  // Only the choose action reports an unidentified connection.
  EXPECT_FALSE(log.contains("could not identify"));
}

// Takes the ways of finding the connection away one by one: first the tag fails, then the
// identifier, then the title stops being unique.
TEST_F(FinderSyncTest, ChooseFolderFallsBackToTheIdentifierThenTheMenuTitle) {
  setSnapshot({server(), backup()});
  const auto sync = make();
  select({"/p/a.txt"}, "/p");
  auto menu = platform::Menu::make("Backup");
  auto row = MenuItem::make("Choose Folder…", "chooseRemoteDestination:");
  row->setTag(42);
  // Adding the row to the menu is what gives it a title to fall back on, as the click reads it
  // from the sender's menu.
  menu->addItem(row);

  row->setIdentifier(std::string("orvane.remote-choose.AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));
  sync->perform("chooseRemoteDestination:", row.get());
  row->setIdentifier(std::string("orvane.remote-choose.bad"));
  sync->perform("chooseRemoteDestination:", row.get());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(option(sent[0], "connectionID"), backupLower);
  EXPECT_EQ(option(sent[1], "connectionID"), backupLower);  // found by the menu's title

  // Two connections with that title: logged, and sent without the key.
  setSnapshot({server(), backup(), RemoteMenuConnection(serverID, "Backup", RemoteConnectionKind::smb, {})});
  platform::LogCapture log;
  sync->perform("chooseRemoteDestination:", row.get());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_FALSE(option(sent[2], "connectionID"));
  EXPECT_TRUE(
      log.contains("Choose Folder could not identify its connection: identifier=orvane.remote-choose.bad menu=Backup"));

  // Without a sender there is no identifier and no menu, so both show as nil in the log. The
  // request is still sent, because a file is selected.
  sync->perform("chooseRemoteDestination:", nullptr);
  EXPECT_TRUE(log.contains("Choose Folder could not identify its connection: identifier=nil menu=nil"));
  EXPECT_EQ(sent.size(), 4u);
}

TEST_F(FinderSyncTest, RequestsReachTheQueueThroughTheMailbox) {
  // The real mailbox, in this test process's own isolated container.
  auto e = environment();
  // Only the sending part is replaced by the standard one; the selection and the workspace still
  // come from the fixture.
  e.send = FinderSync::Environment::standard().send;
  const auto sync = FinderSync::make(e);
  select({"/p/a.txt", "/p/b.txt"}, "/p");
  sync->perform("copyFileNames:", nullptr);
  std::vector<IPCRequest> drained;
  const auto report = Mailbox::processPending([&](const IPCRequest& r) { drained.push_back(r); });
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_EQ(report.processed, 1);
  EXPECT_EQ(drained[0].action(), FinderAction::copyFileNames);
  // The target comes first and the selected files follow in their order, so a reader of paths()
  // gets the folder as well as the items.
  EXPECT_EQ(drained[0].paths(), (std::vector<std::string>{"/p", "/p/a.txt", "/p/b.txt"}));
}
