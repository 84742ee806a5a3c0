// The stand-ins for the file manager's own interface: menus, and the
// strings tables and bundles their texts come from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "Platform/HostUI/Bundle.hpp"
#include "Platform/HostUI/Menu.hpp"
#include "Platform/HostUI/StringsTable_p.hpp"
#include "TestSupport/ScopedVariable.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;

namespace {

using TemporaryFolder = orvane::testing::TemporaryDirectory;

}  // namespace

TEST(Menu, ItemsKnowTheirMenuAndPerformOnTheirTarget) {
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
  EXPECT_TRUE(std::holds_alternative<std::monostate>(item->representedObject()));
  EXPECT_TRUE(item->performAction());
  EXPECT_EQ(target->selector, "chooseRemoteDestination:");
  EXPECT_EQ(target->sender, item.get());
  EXPECT_TRUE(menu->items()[1]->isSeparator());
  EXPECT_FALSE(MenuItem::make("No action")->performAction());
}

TEST(StringsTable, ParsesEntriesCommentsAndEscapes) {
  const auto table = strings_table::parse(
      "\xEF\xBB\xBF/* header */\n\"Orvane\" = \"Orvane\";\n// line comment\n"
      "\"Say \\\"hi\\\"\" = \"Ch\\u00E0o\\n\";\n\"Broken\" = \"x\"\n\"After\" = \"lost\";");
  EXPECT_EQ(table.at("Orvane"), "Orvane");
  EXPECT_EQ(table.at("Say \"hi\""), "Ch\xC3\xA0o\n");
  EXPECT_FALSE(table.contains("After"));  // parsing stops at the malformed entry
}

TEST(Bundle, LocalizedTextsFallBackToTheKey) {
  TemporaryFolder folder;
  folder.write("vi.lproj/Localizable.strings", "\"Copy\" = \"Sao chép\";");
  const auto bundle = Bundle::open(folder.path());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->localizations(), std::vector<std::string>{"vi"});

  const auto vi = Bundle::open(folder.path() + "/vi.lproj");
  ASSERT_TRUE(vi);
  EXPECT_EQ(vi->localizedString("Copy"), "Sao chép");
  EXPECT_EQ(vi->localizedString("Move"), "Move");
  EXPECT_FALSE(Bundle::open(folder.path() + "/en.lproj"));
  EXPECT_TRUE(bundle->pathForResource("vi", "lproj"));
  EXPECT_FALSE(bundle->pathForResource("en", "lproj"));
}

namespace {

// Sets the modification time of `path`; returns false when that fails.
bool setModified(const std::string& path, timespec modified) {
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

timespec modified(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

}  // namespace

TEST(Bundle, LanguagesAreListedOnceAndAgainWhenTheFolderChanges) {
  TemporaryFolder folder;
  folder.write("en.lproj/Localizable.strings", "\"Copy\" = \"Copy (en)\";");
  // A folder last changed a while ago, as an installed product's is.
  timespec old = modified(folder.path());
  old.tv_sec -= 100;
  ASSERT_TRUE(setModified(folder.path(), old));
  orvane::testing::ScopedVariable french("LANGUAGE", "fr");
  const auto bundle = Bundle::open(folder.path());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->localizedString("Copy"), "Copy (en)");

  // A new language whose folder keeps its old time is not seen: the folder
  // was not listed again for this lookup.
  folder.write("fr.lproj/Localizable.strings", "\"Copy\" = \"Copier\";");
  ASSERT_TRUE(setModified(folder.path(), old));
  EXPECT_EQ(bundle->localizedString("Copy"), "Copy (en)");

  // Once the folder's time moves, the new language is found.
  timespec later = old;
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
  ASSERT_TRUE(setModified(folder.path(), changed));
  orvane::testing::ScopedVariable french("LANGUAGE", "fr");
  const auto bundle = Bundle::open(folder.path());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->localizedString("Copy"), "Copy (en)");

  folder.write("fr.lproj/Localizable.strings", "\"Copy\" = \"Copier\";");
  ASSERT_TRUE(setModified(folder.path(), changed));
  EXPECT_EQ(bundle->localizedString("Copy"), "Copier");
}
