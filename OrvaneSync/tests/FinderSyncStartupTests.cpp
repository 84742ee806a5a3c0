/*
 * Covers the object's life around its menus: what make() sets up, how settings changes are
 * applied, the toolbar item, badges and calls from another thread. make() gives the controller its
 * folders, looks up the terminals and logs one line. The tests then call
 * refreshMonitoredDirectories or handleSettingsChange before they expect new folders or another
 * icon colour, whereas toolbar texts follow the language setting directly. Where a notification or
 * a second thread is involved, the test runs the main queue itself.
 */
#include <chrono>
#include <thread>

#include "OrvaneActionKit/FinderActionPreferenceKey.hpp"
#include "OrvaneSync/tests/FinderSyncFixture.hpp"
#include "Platform/Process/MainQueue.hpp"
#include "Platform/System/Log.hpp"
#include "RequestMailbox/AppGroup.hpp"
#include "RequestMailbox/DarwinNotifier.hpp"

using namespace orvane;
using namespace orvane::testing;
using platform::FileURL;
namespace key = FinderActionPreferenceKey;

namespace {

// Returns a set, so comparisons ignore order and spellings that become equal URLs count once.
std::set<FileURL> folders(std::initializer_list<const char*> paths) {
  std::set<FileURL> out;
  for (const auto* p : paths) out.insert(FileURL::fileURL(p, true));
  return out;
}

// Counts the announcements of the toolbar image property.
struct Announcements {
  std::vector<platform::KeyValueObservable::Phase> phases;
  // The callback captures this, so the Announcements must stay alive and in place for as long as
  // the object can announce.
  void observe(FinderSync& object) {
    object.addObserver(std::string(FinderSync::toolbarImageKey),
                       [this](std::string_view, platform::KeyValueObservable::Phase p) { phases.push_back(p); });
  }
};

}  // namespace

TEST_F(FinderSyncTest, StartUpWatchesTheRootAndFindsInstalledTerminals) {
  // Three identifiers but two terminals: "org.unknown" is not one the object knows, and the
  // nightly build of Warp is listed as plain "Warp".
  applications->installed = {"io.alacritty", "dev.warp.Warp-Nightly", "org.unknown"};
  // Has to exist before make(), which writes the line checked below.
  platform::LogCapture log;
  const auto sync = make();
  // No folder list is stored, and the default is the root.
  EXPECT_EQ(controller.directoryURLs(), folders({"/"}));
  ASSERT_EQ(sync->installedTerminals().size(), 2u);
  EXPECT_EQ(sync->installedTerminals()[0].name, "Alacritty");
  EXPECT_EQ(sync->installedTerminals()[1].name, "Warp");
  EXPECT_FALSE(sync->coloredToolbarIconEnabled());
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "OrvaneSync monitoring roots=1 terminals=2");
  EXPECT_EQ(records[0].subsystem, "com.kelvara.orvane.sync");
  EXPECT_EQ(records[0].category, "sync");
  EXPECT_EQ(records[0].level, platform::LogLevel::defaultLevel);
}

TEST_F(FinderSyncTest, WatchedFoldersComeFromTheSettings) {
  // Six entries become five folders: "/Users/a" and "/Users/a/" are one, "/Users/./b/" becomes
  // /Users/b, "//Users//c" becomes /Users/c and "/Users/x/../d" becomes /Users/d. "/missing"
  // stays, so a folder need not exist to be watched.
  settings->set(key::monitoredDirectoryPaths,
                std::vector<std::string>{"/Users/a", "/Users/a/", "/Users/./b/", "//Users//c", "/Users/x/../d", "/missing"});
  settings->set(key::coloredToolbarAndMenuBarIcon, "YES");
  const auto sync = make();
  EXPECT_EQ(controller.directoryURLs(), folders({"/Users/a", "/Users/b", "/Users/c", "/Users/d", "/missing"}));

  // The root in any spelling is the root.
  settings->set(key::monitoredDirectoryPaths, std::vector<std::string>{"/", "//", "/..", "/./"});
  sync->refreshMonitoredDirectories();
  EXPECT_EQ(controller.directoryURLs(), folders({"/"}));
  // Stored as the text "YES", which reads as on.
  EXPECT_TRUE(sync->coloredToolbarIconEnabled());

  // A value that is not a list of texts reads as no list: the root.
  settings->set(key::monitoredDirectoryPaths, platform::PropertyArray{"/Users/a", 3});
  sync->refreshMonitoredDirectories();
  // The valid "/Users/a" is not kept either: one wrong element rejects the list.
  EXPECT_EQ(controller.directoryURLs(), folders({"/"}));
}

TEST_F(FinderSyncTest, RelativeWatchedFoldersAreDroppedWithALogLine) {
  platform::LogCapture log;
  // Only "/Users/a" starts with a slash. "~/Documents" is not expanded to the home folder, so it
  // is dropped like the other relative entries.
  settings->set(key::monitoredDirectoryPaths, std::vector<std::string>{"", ".", "rel", "~/Documents", "/Users/a"});
  const auto sync = make();
  EXPECT_EQ(controller.directoryURLs(), folders({"/Users/a"}));
  // The space after the 1 keeps a count such as 10 from matching.
  EXPECT_TRUE(log.contains("monitoring roots=1 "));
  EXPECT_TRUE(log.contains("not absolute: \"rel\""));

  // Nothing absolute left: the root, as with no list at all.
  settings->set(key::monitoredDirectoryPaths, std::vector<std::string>{".", ""});
  sync->refreshMonitoredDirectories();
  EXPECT_EQ(controller.directoryURLs(), folders({"/"}));
}

TEST_F(FinderSyncTest, WithoutTheSharedSuiteTheProcessSettingsApply) {
  // Must be set before make(). The shared settings below then hold a different language and
  // folder, so anything still read from them would show in the results.
  sharedSuiteAvailable = false;
  settings->set(key::appLanguage, "vi");
  settings->set(key::monitoredDirectoryPaths, std::vector<std::string>{"/Shared"});
  ownSettings->set(key::appLanguage, "en");
  const auto sync = make();
  EXPECT_EQ(&sync->sharedDefaults(), ownSettings.get());
  // The process settings have no folder list, which gives the root and not "/Shared".
  EXPECT_EQ(controller.directoryURLs(), folders({"/"}));
  EXPECT_EQ(sync->toolbarItemToolTip(), "Orvane: search and act on this folder");
  EXPECT_EQ(sync->menuConfiguration().style, FinderMenuStyle::full);
}

TEST_F(FinderSyncTest, SettingsChangesAnnounceTheToolbarImageOncePerRealChange) {
  const auto sync = make();
  Announcements announced;
  announced.observe(*sync);

  // Nothing has changed since make(), so nothing may be announced.
  sync->handleSettingsChange();
  EXPECT_TRUE(announced.phases.empty());

  settings->set(key::coloredToolbarAndMenuBarIcon, true);
  settings->set(key::monitoredDirectoryPaths, std::vector<std::string>{"/Volumes/Work"});
  sync->handleSettingsChange();
  using Phase = platform::KeyValueObservable::Phase;
  // One change gives one willChange and didChange pair, even though the folders changed in the
  // same call.
  EXPECT_EQ(announced.phases, (std::vector{Phase::willChange, Phase::didChange}));
  EXPECT_TRUE(sync->coloredToolbarIconEnabled());
  EXPECT_EQ(controller.directoryURLs(), folders({"/Volumes/Work"}));

  // The stored value equals the one already applied, so the count stays at 2.
  sync->handleSettingsChange();
  EXPECT_EQ(announced.phases.size(), 2u);

  // The number 0 reads as off. That is a real change, and its pair brings the count to 4.
  settings->set(key::coloredToolbarAndMenuBarIcon, 0);
  sync->handleSettingsChange();
  EXPECT_EQ(announced.phases.size(), 4u);
  EXPECT_FALSE(sync->coloredToolbarIconEnabled());
}

TEST_F(FinderSyncTest, TheSettingsNotificationReachesALiveObjectOnly) {
  // Starts from the usual environment and switches observing back on, since this test needs the
  // real notification.
  auto e = environment();
  e.observeSettings = true;
  auto sync = FinderSync::make(e);
  ASSERT_TRUE(sync->settingsToken());
  Announcements announced;
  announced.observe(*sync);

  settings->set(key::coloredToolbarAndMenuBarIcon, true);
  // The folder list stays the root throughout, so comparing folders could not show a refresh.
  // Counting the assignments does.
  const auto before = controller.directoryURLsAssignments();
  DarwinNotifier::post(AppGroup::settingsNotification);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The reaction to the notification runs on the main queue, which nothing else drives here. The
  // deadline turns a lost notification into a failed check instead of an endless loop.
  while (announced.phases.size() < 2 && std::chrono::steady_clock::now() < deadline)
    platform::MainQueue::shared().runPending(std::chrono::milliseconds(20));
  EXPECT_EQ(announced.phases.size(), 2u);
  EXPECT_GT(controller.directoryURLsAssignments(), before);

  // Once the object is gone, a notification finds nothing to do.
  sync.reset();
  // Nothing is expected afterwards; the queue just runs long enough for a late delivery to arrive
  // while the object no longer exists.
  DarwinNotifier::post(AppGroup::settingsNotification);
  platform::MainQueue::shared().runPending(std::chrono::milliseconds(200));
  platform::MainQueue::shared().runPending(std::chrono::milliseconds(50));
}

TEST_F(FinderSyncTest, ToolbarItemInBothLanguagesAndStyles) {
  settings->set(key::appLanguage, "en");
  const auto sync = make();
  EXPECT_EQ(sync->toolbarItemName(), "Orvane");
  EXPECT_EQ(sync->toolbarItemToolTip(), "Orvane: search and act on this folder");
  auto image = sync->toolbarItemImage();
  EXPECT_EQ(image->size(), (platform::Size{18, 18}));
  // The plain icon is a template, which the system tints; the coloured one below must not be, or
  // its colours would be lost.
  EXPECT_TRUE(image->isTemplate());

  settings->set(key::coloredToolbarAndMenuBarIcon, true);
  // The icon colour is applied by this call, whereas the language change below is seen without
  // one.
  sync->handleSettingsChange();
  image = sync->toolbarItemImage();
  EXPECT_EQ(image->size(), (platform::Size{18, 18}));
  EXPECT_FALSE(image->isTemplate());

  settings->set(key::appLanguage, "vi");
  EXPECT_EQ(sync->toolbarItemToolTip(), "Orvane: tìm kiếm và thao tác trong thư mục này");
  EXPECT_EQ(sync->localized("Copy Here"), "Sao chép vào đây");
  // A key without a translation comes back unchanged.
  EXPECT_EQ(sync->localized("No such key"), "No such key");
}

TEST_F(FinderSyncTest, VietnameseWithoutItsResourceFolderShowsEnglish) {
  TemporaryDirectory empty;
  const auto bare = platform::Bundle::open(empty.path());
  // Points into a local declared before sync, so the bundle outlives the object that uses it.
  bundle = &*bare;
  settings->set(key::appLanguage, "vi");
  const auto sync = make();
  EXPECT_EQ(sync->toolbarItemToolTip(), "Orvane: search and act on this folder");
}

TEST_F(FinderSyncTest, BadgesAreAlwaysEmptyAndKeepNothing) {
  const auto sync = make();
  const auto url = FileURL::fileURL("/Users/a/file.txt");
  // Starts with a badge in place, so the empty result shows that a request removes it rather than
  // merely adding none.
  controller.setBadgeIdentifier("synced", url);
  sync->requestBadgeIdentifier(url);
  EXPECT_EQ(controller.badgeIdentifier(url), std::nullopt);
  // Every item the file manager ever shows is asked about; none is kept.
  for (int i = 0; i < 1000; ++i) sync->requestBadgeIdentifier(FileURL::fileURL("/Users/a/" + std::to_string(i)));
  EXPECT_EQ(controller.badgeCount(), 0u);
}

TEST(FinderSyncController, BadgesOutsideTheWatchedFoldersAreDropped) {
  platform::FinderSyncController controller;
  const auto inside = FileURL::fileURL("/Users/a/x.txt");
  // "/Users/ab" begins with the same characters as "/Users/a" but is not inside it, so comparing
  // plain text prefixes would wrongly keep this badge.
  const auto sibling = FileURL::fileURL("/Users/ab/y.txt");
  controller.setBadgeIdentifier("one", inside);
  controller.setBadgeIdentifier("two", sibling);
  // The watched folder itself counts as inside.
  controller.setBadgeIdentifier("three", FileURL::fileURL("/Users/a", true));
  controller.setDirectoryURLs(folders({"/Users/a"}));
  EXPECT_EQ(controller.badgeIdentifier(inside), "one");
  EXPECT_EQ(controller.badgeIdentifier(FileURL::fileURL("/Users/a", true)), "three");
  EXPECT_EQ(controller.badgeIdentifier(sibling), std::nullopt);
  // Widening the folders to the root does not bring the dropped badge back: two of three remain.
  controller.setDirectoryURLs(folders({"/"}));
  EXPECT_EQ(controller.badgeCount(), 2u);
}

TEST_F(FinderSyncTest, AMenuAskedForOnAnotherThreadIsBuiltOnTheMainThread) {
  const auto sync = make();
  std::shared_ptr<platform::Menu> built;
  std::atomic<bool> done = false;
  // menu() hands the work to the main thread and waits for it, so this thread finishes only while
  // the loop below runs the queue. Joining straight away would leave both threads waiting for each
  // other.
  std::thread finder([&] {
    built = sync->menu(platform::finder_menu_kind::contextualMenuForContainer);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline)
    platform::MainQueue::shared().runPending(std::chrono::milliseconds(20));
  // built is an ordinary shared_ptr, so it is read only after the join, when the other thread can
  // no longer write it.
  finder.join();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->items().size(), 1u);
}
