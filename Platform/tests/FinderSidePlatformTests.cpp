// The stand-ins for the file manager's side: file URLs, uniform types, menus,
// strings tables and bundles, mounted volumes, installed applications.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

#include "Platform/ApplicationLocator.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/FileURL.hpp"
#include "Platform/Menu.hpp"
#include "Platform/StringsTable_p.hpp"
#include "Platform/UniformType.hpp"
#include "Platform/VolumeBrowser.hpp"
#include "TestSupport/ScopedVariable.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
namespace fs = std::filesystem;

namespace {

using TemporaryFolder = orvane::testing::TemporaryDirectory;

}  // namespace

// The trailing slash is what marks "/Users/a/Photos/" as a directory before it is dropped from the
// path. The root is the exception: "/" must keep its only slash, or its path would be empty.
TEST(FileURL, PathsTravelWithoutTrailingSlashAndKeepTheDirectoryMark) {
  const auto folder = FileURL::fileURL("/Users/a/Photos/");
  EXPECT_EQ(folder.path, "/Users/a/Photos");
  EXPECT_TRUE(folder.isDirectory);
  EXPECT_EQ(FileURL::fileURL("/").path, "/");
  EXPECT_FALSE(FileURL::fileURL("/a/b.txt").isDirectory);
  // With the directory mark given explicitly, both spellings must compare equal, so the slash
  // leaves no trace in the value.
  EXPECT_EQ(FileURL::fileURL("/Users/a", true), FileURL::fileURL("/Users/a/", true));

  // Each pair is an input and its standardized path. Empty and "." pieces vanish, and ".." removes
  // the piece before it, so "/a/./b/../c" becomes "/a/c". At the root ".." has nothing to remove,
  // and "/.." stays "/".
  const std::pair<const char*, const char*> cases[] = {
      {"/.", "/"},   {"//a///b/", "/a/b"}, {"/a/./b/../c", "/a/c"}, {"/..", "/"},
      {"/a/..", "/"}, {"/a/b/..", "/a"},    {"/a//", "/a"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(FileURL::fileURL(input, true).standardized().path, expected) << input;
}

TEST(UniformType, ExtensionsMapToTypesCaseInsensitively) {
  // One extension, the identifier of a broader type, and whether the extension's type must conform
  // to it.
  struct Case {
    const char* extension;
    const char* conformsTo;
    bool expected;
  };
  // The mixed-case rows cover case folding, and the false rows keep the families apart. The two
  // last rows matter together: a JPEG file is data, while an application is a package and not
  // data.
  const Case cases[] = {
      {"JPG", "public.image", true},         {"heic", "public.image", true},     {"webp", "public.image", true},
      {"mov", "public.movie", true},          {"MP4", "public.movie", true},      {"png", "public.movie", false},
      {"pdf", "com.adobe.pdf", true},         {"pdf", "public.image", false},     {"app", "com.apple.package", true},
      {"bundle", "com.apple.package", true},  {"framework", "com.apple.package", true},
      {"zip", "public.archive", true},        {"jpg", "public.data", true},       {"app", "public.data", false},
  };
  for (const auto& c : cases) {
    const auto type = UniformType::fromFilenameExtension(c.extension);
    // An assertion rather than an expectation, because the type is dereferenced below.
    ASSERT_TRUE(type) << c.extension;
    bool conforms = false;
    for (const auto& super : {UniformType::image(), UniformType::movie(), UniformType::pdf(), UniformType::package(),
                              UniformType::archive(), UniformType::data()})
      if (super.identifier() == c.conformsTo) conforms = type->conforms(super);
    // The identifier in a row has to be one of the six types compared above; with no match
    // `conforms` would stay false whatever the extension's type is.
    EXPECT_EQ(conforms, c.expected) << c.extension << " " << c.conformsTo;
  }
  // Camera raw, editing and high-range formats are images; broadcast,
  // disc and older web formats are movies.
  for (const char* extension : {"psd", "jp2", "JXL", "heics", "cr3", "raf", "orf", "rw2", "tga", "exr", "hdr"}) {
    // The second argument limits the lookup to types that conform to it, so these formats must be
    // found as data as well as being images.
    const auto type = UniformType::fromFilenameExtension(extension, UniformType::data());
    EXPECT_TRUE(type && type->conforms(UniformType::image()) && !type->conforms(UniformType::movie())) << extension;
  }
  for (const char* extension : {"wmv", "flv", "m2v", "dv", "MXF", "vob"}) {
    const auto type = UniformType::fromFilenameExtension(extension, UniformType::data());
    EXPECT_TRUE(type && type->conforms(UniformType::movie()) && !type->conforms(UniformType::image())) << extension;
  }
  // An unknown extension and an empty one both give no type.
  EXPECT_FALSE(UniformType::fromFilenameExtension("ovlock"));
  EXPECT_FALSE(UniformType::fromFilenameExtension(""));
  // The same extension is found without a limit in the table above. Here it is refused, since its
  // type is a package and does not conform to data.
  EXPECT_FALSE(UniformType::fromFilenameExtension("app", UniformType::data()));
  EXPECT_TRUE(UniformType::fromFilenameExtension("jpeg", UniformType::data()));
}

// An action travels from the item to its target, which receives the selector and the item itself.
// The test checks both ends, and also the item's link back to its menu.
TEST(Menu, ItemsKnowTheirMenuAndPerformOnTheirTarget) {
  // Stores what the last call delivered, so that the test can compare it afterwards. Returning
  // true reports the action as handled.
  struct Recorder : MenuActionTarget {
    std::string selector;
    const MenuItem* sender = nullptr;
    bool perform(std::string_view s, const MenuItem* item) override {
      selector = s;
      sender = item;
      return true;
    }
  };
  auto target = std::make_shared<Recorder>();
  auto menu = Menu::make("Servers");
  auto item = MenuItem::make("Choose", "chooseRemoteDestination:");
  item->setTarget(target);
  item->setTag(7);
  item->setIdentifier("id");
  menu->addItem(item);
  menu->addItem(MenuItem::separator());

  EXPECT_EQ(item->menu(), menu);
  // Nothing was attached to the item, so the variant holds its empty alternative.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(item->representedObject()));
  EXPECT_TRUE(item->performAction());
  EXPECT_EQ(target->selector, "chooseRemoteDestination:");
  // The sender is compared by address: the target must be given this very item and not a copy of
  // it.
  EXPECT_EQ(target->sender, item.get());
  EXPECT_TRUE(menu->items()[1]->isSeparator());
  // This item has neither a selector nor a target, so there is nothing to perform and the call
  // reports false.
  EXPECT_FALSE(MenuItem::make("No action")->performAction());
}

TEST(StringsTable, ParsesEntriesCommentsAndEscapes) {
  // The text opens with a UTF-8 byte order mark and a block comment, both of which must be passed
  // over. The doubled backslashes leave the escapes for the parser to decode. The entry for
  // "Broken" lacks its semicolon, which makes it the malformed one.
  const auto table = strings_table::parse(
      "\xEF\xBB\xBF/* header */\n\"Orvane\" = \"Orvane\";\n// line comment\n"
      "\"Say \\\"hi\\\"\" = \"Ch\\u00E0o\\n\";\n\"Broken\" = \"x\"\n\"After\" = \"lost\";");
  EXPECT_EQ(table.at("Orvane"), "Orvane");
  EXPECT_EQ(table.at("Say \"hi\""), "Ch\xC3\xA0o\n");
  EXPECT_FALSE(table.contains("After"));  // parsing stops at the malformed entry
}

// The product folder and a language folder inside it are both opened as bundles. The first is used
// to list languages and find resources, the second to look up texts in that one language.
TEST(Bundle, LocalizedTextsFallBackToTheKey) {
  TemporaryFolder folder;
  folder.write("vi.lproj/Localizable.strings", "\"Copy\" = \"Sao chép\";");
  const auto bundle = Bundle::open(folder.path());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->localizations(), std::vector<std::string>{"vi"});

  const auto vi = Bundle::open(folder.path() + "/vi.lproj");
  ASSERT_TRUE(vi);
  EXPECT_EQ(vi->localizedString("Copy"), "Sao chép");
  // The table has no "Move", so the key itself comes back and the caller still has something to
  // show.
  EXPECT_EQ(vi->localizedString("Move"), "Move");
  // Opening a folder that does not exist gives no bundle.
  EXPECT_FALSE(Bundle::open(folder.path() + "/en.lproj"));
  // The resource found here is a directory: language folders are looked up by name and extension
  // like other resources.
  EXPECT_TRUE(bundle->pathForResource("vi", "lproj"));
  EXPECT_FALSE(bundle->pathForResource("en", "lproj"));
}

namespace {

// Sets the modification time of `path`; returns false when that fails.
bool setModified(const std::string& path, timespec modified) {
  // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
  // modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Reads the time to full timespec precision, so that a test can put exactly the same value back
// later.
timespec modified(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

}  // namespace

// Checks that a bundle reuses its list of language folders while the folder's modification time
// stands still, and lists again once that time changes. One bundle object serves all lookups, as a
// fresh one would have no earlier list to reuse.
TEST(Bundle, LanguagesAreListedOnceAndAgainWhenTheFolderChanges) {
  TemporaryFolder folder;
  folder.write("en.lproj/Localizable.strings", "\"Copy\" = \"Copy (en)\";");
  // A folder last changed a while ago, as an installed product's is.
  timespec old = modified(folder.path());
  // The age matters: the next test shows that a list made from a freshly changed folder is not
  // kept.
  old.tv_sec -= 100;
  ASSERT_TRUE(setModified(folder.path(), old));
  // French is preferred from the start, although only English exists yet. The later switch to
  // "Copier" can therefore come only from the new folder being noticed.
  orvane::testing::ScopedVariable french("LANGUAGE", "fr");
  const auto bundle = Bundle::open(folder.path());
  ASSERT_TRUE(bundle);
  // This first lookup falls back to English and makes the list that the next lookup is expected to
  // reuse.
  EXPECT_EQ(bundle->localizedString("Copy"), "Copy (en)");

  // A new language whose folder keeps its old time is not seen: the folder
  // was not listed again for this lookup.
  folder.write("fr.lproj/Localizable.strings", "\"Copy\" = \"Copier\";");
  // Adding a language folder moved the parent's modification time, so the old value is put back to
  // hide the change.
  ASSERT_TRUE(setModified(folder.path(), old));
  EXPECT_EQ(bundle->localizedString("Copy"), "Copy (en)");

  // Once the folder's time moves, the new language is found.
  timespec later = old;
  // Ten seconds after the old time is still about ninety seconds in the past, so the time differs
  // from the earlier one without looking recent.
  later.tv_sec += 10;
  ASSERT_TRUE(setModified(folder.path(), later));
  EXPECT_EQ(bundle->localizedString("Copy"), "Copier");
  EXPECT_EQ(bundle->localizations(), (std::vector<std::string>{"en", "fr"}));
}

TEST(Bundle, AFolderChangedMomentsAgoIsListedAgainEvenWhenItsTimeDidNotMove) {
  // Two changes within one step of the file system's clock leave the folder
  // the same time; the listing made between them must not be kept.
  TemporaryFolder folder;
  folder.write("en.lproj/Localizable.strings", "\"Copy\" = \"Copy (en)\";");
  // Its time is set a minute ahead, so that a slow machine cannot make the
  // change look old; a time ahead of the clock is no more settled.
  timespec changed = modified(folder.path());
  changed.tv_sec += 60;
  // The time is fixed before the first lookup so that the same value can be restored after the
  // second change.
  ASSERT_TRUE(setModified(folder.path(), changed));
  orvane::testing::ScopedVariable french("LANGUAGE", "fr");
  const auto bundle = Bundle::open(folder.path());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->localizedString("Copy"), "Copy (en)");

  folder.write("fr.lproj/Localizable.strings", "\"Copy\" = \"Copier\";");
  // With the time put back, comparing times alone would find no change. The lookup below succeeds
  // only if the earlier list was not relied on.
  ASSERT_TRUE(setModified(folder.path(), changed));
  EXPECT_EQ(bundle->localizedString("Copy"), "Copier");
}

// In each line the fifth field is the mount point, and the file system type follows the lone "-".
// Optional fields before that dash vary in number, as the /media line with two of them shows.
TEST(VolumeBrowser, MountInfoGivesVisibleMountPoints) {
  const std::string mountInfo =
      "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:22 / /proc rw - proc proc rw\n"
      "24 22 0:23 / /sys rw - sysfs sysfs rw\n"
      "25 22 0:24 / /run/user/1000 rw - tmpfs tmpfs rw\n"
      "26 22 8:17 / /media/a/My\\040Disk rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "27 22 0:40 / /home/a/.cache/x rw - fuse x rw\n"
      "garbage line\n"
      "28 22 8:18 / /mnt/data rw - ext4 /dev/sdb2 rw";
  // The octal escape \040 is decoded to a space. The proc, sysfs and tmpfs mounts, the one below a
  // hidden folder and the unreadable line are left out. The last line counts although no line feed
  // ends it.
  EXPECT_EQ(visibleMountPoints(mountInfo), (std::vector<std::string>{"/", "/media/a/My Disk", "/mnt/data"}));
  // The second argument caps the result: two of the three visible mount points are returned.
  EXPECT_EQ(visibleMountPoints(mountInfo, 2).size(), 2u);
}

TEST(VolumeBrowser, TopLevelContentsSkipHiddenNamesAndReportLinks) {
  TemporaryFolder folder;
  fs::create_directory(folder.path() + "/Folder");
  fs::create_directory(folder.path() + "/.hidden");
  fs::create_directory_symlink(folder.path() + "/Folder", folder.path() + "/Link");
  folder.write("file.txt", "x");
  LocalVolumeBrowser browser;
  auto entries = browser.topLevelContents(FileURL::fileURL(folder.path(), true));
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(fs::path(e.path).filename());
  // Directory order is unspecified, so the names are sorted before comparing. Sorting is by byte
  // value, which puts capitals before "file.txt".
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Folder", "Link", "file.txt"}));
  EXPECT_EQ(browser.resourceValues(FileURL::fileURL(folder.path() + "/Link"))->isSymbolicLink, true);
  // The values describe the link itself: it points to a directory and yet is not reported as one.
  EXPECT_EQ(browser.resourceValues(FileURL::fileURL(folder.path() + "/Link"))->isDirectory, false);
  EXPECT_FALSE(browser.resourceValues(FileURL::fileURL(folder.path() + "/missing")));
  // A folder that cannot be listed gives no result at all, which differs from an empty list.
  EXPECT_FALSE(browser.topLevelContents(FileURL::fileURL(folder.path() + "/missing", true)));
  // The constructor argument is the path of the mount table. When that file is missing there is no
  // list of volumes.
  EXPECT_FALSE(LocalVolumeBrowser(folder.path() + "/no-mountinfo").mountedVolumeURLs());
}

TEST(ApplicationLocator, FindsDesktopEntriesAndExecutables) {
  TemporaryFolder folder;
  folder.write("applications/kitty.desktop", "[Desktop Entry]\n");
  folder.write("bin/alacritty", "#!/bin/sh\n");
  // Only the execute permission separates this file from the next one, which has to be passed
  // over.
  fs::permissions(folder.path() + "/bin/alacritty", fs::perms::owner_all);
  folder.write("bin/wezterm", "not executable");
  fs::permissions(folder.path() + "/bin/wezterm", fs::perms::owner_read);
  // The first list holds folders of desktop entries, the second folders of executables.
  LinuxApplicationLocator locator({folder.path() + "/applications"}, {folder.path() + "/bin"});
  EXPECT_EQ(locator.urlForApplication("net.kovidgoyal.kitty"), folder.path() + "/applications/kitty.desktop");
  // No desktop entry exists for this application, so the result comes from the executables folder.
  EXPECT_EQ(locator.urlForApplication("io.alacritty"), folder.path() + "/bin/alacritty");
  EXPECT_FALSE(locator.urlForApplication("com.github.wez.wezterm"));
  EXPECT_FALSE(locator.urlForApplication("com.apple.Terminal"));
  EXPECT_FALSE(locator.urlForApplication("org.unknown"));
}
