/*
 * Checks how FinderSync::makeContext turns the controller's selection, its targeted folder and the
 * pressed modifier keys into a FinderActionContext. Each test makes the object first and sets the
 * state afterwards, so the results depend on makeContext reading that state at the time of the
 * call. The facts about a selection are compared as one short string per selection, the other
 * fields one by one.
 */
#include "OrvaneSync/tests/FinderSyncFixture.hpp"
#include "Platform/HostUI/ModifierFlags.hpp"

using namespace orvane;
using namespace orvane::testing;
using Source = FinderActionContext::Source;

namespace {

// The thirteen facts in table order; "-" where a key must be missing.
constexpr std::array<std::string_view, 13> factKeys{"singleSelectionIsDirectory",
                                                    "selectionAllDirectories",
                                                    "selectionAllImages",
                                                    "selectionAllPDFs",
                                                    "selectionAllPDFsOrImages",
                                                    "selectionAllVideos",
                                                    "selectionAllJPEG",
                                                    "selectionAllHEIC",
                                                    "selectionAllWebP",
                                                    "selectionAllArchives",
                                                    "selectionAllZIPs",
                                                    "selectionAllSecureContainers",
                                                    "selectionContainsSecureContainers"};

// Walks factKeys in order and writes one character per key, so a whole options map compares as a
// 13-character string. A value other than "true" or "false" gives '?', which no expected string
// contains, so it fails the row. Keys outside the table go unnoticed here.
std::string facts(const FinderActionContext& context) {
  std::string out;
  for (const auto k : factKeys) {
    const auto it = context.options.find(k);
    out += it == context.options.end() ? '-' : it->second == "true" ? 'T' : it->second == "false" ? 'F' : '?';
  }
  return out;
}

}  // namespace

TEST_F(FinderSyncTest, SelectionFacts) {
  struct Case {
    std::vector<std::string> selection;  // a trailing "/" marks a directory
    const char* expected;                // in factKeys order: T, F or - (missing)
  };
  // Two JPEGs give "-FTFTFTFFFFFF": the single-selection key is missing for two items, and images,
  // PDFs-or-images and JPEG hold. Adding c.png turns just the JPEG fact to F. Directories ending
  // in .app or .bundle do not count as directories, but folder.with.dots does. An .ovlock name
  // counts as a container with or without the slash and in any letter case, Folder.zip/ is a
  // directory and no archive, and ".zip" alone has no extension.
  const Case cases[] = {
      {{"/p/Photos/"}, "TTFFFFFFFFFFF"},
      {{"/p/Photos/", "/p/Docs/"}, "-TFFFFFFFFFFF"},
      {{"/Applications/Mail.app/"}, "FFFFFFFFFFFFF"},
      {{"/p/Plugin.bundle/"}, "FFFFFFFFFFFFF"},
      {{"/p/folder.with.dots/"}, "TTFFFFFFFFFFF"},
      {{"/p/Vault.ovlock/"}, "FFFFFFFFFFFTT"},
      {{"/p/Vault.OVLOCK"}, "FFFFFFFFFFFTT"},
      {{"/p/Vault.ovlock/", "/p/a.txt"}, "-FFFFFFFFFFFT"},
      {{"/p/a.JPG", "/p/b.jpeg"}, "-FTFTFTFFFFFF"},
      {{"/p/a.JPG", "/p/b.jpeg", "/p/c.png"}, "-FTFTFFFFFFFF"},
      {{"/p/a.heic", "/p/b.HEIF"}, "-FTFTFFTFFFFF"},
      {{"/p/a.webp"}, "FFTFTFFFTFFFF"},
      {{"/p/report.pdf", "/p/scan.png"}, "-FFFTFFFFFFFF"},
      {{"/p/report.PDF"}, "FFFTTFFFFFFFF"},
      {{"/p/clip.mov", "/p/b.MP4"}, "-FFFFTFFFFFFF"},
      {{"/p/a.psd", "/p/b.CR3", "/p/c.exr", "/p/d.jxl"}, "-FTFTFFFFFFFF"},
      {{"/p/burst.heics"}, "FFTFTFFFFFFFF"},
      {{"/p/a.wmv", "/p/b.vob", "/p/c.MXF", "/p/d.dv"}, "-FFFFTFFFFFFF"},
      {{"/p/a.zip", "/p/b.ZIP"}, "-FFFFFFFFTTFF"},
      {{"/p/a.tar.gz", "/p/b.7z"}, "-FFFFFFFFTFFF"},
      {{"/p/Folder.zip/"}, "TTFFFFFFFFFFF"},
      {{"/p/.zip"}, "FFFFFFFFFFFFF"},
      {{"/p/notes.unknownext"}, "FFFFFFFFFFFFF"},
      {{"/p/Photos.unknownext/"}, "TTFFFFFFFFFFF"},
  };
  // One object serves all rows, since select() replaces the whole selection each time.
  const auto sync = make();
  for (const auto& c : cases) {
    select(c.selection, "/p");
    const auto context = sync->makeContext(Source::itemsContextMenu, false);
    EXPECT_EQ(facts(context), c.expected) << c.selection.front();
    ASSERT_EQ(context.selection.size(), c.selection.size());
    // Paths in the context have lost the slash that marked a directory; the length test exempts
    // the root, which is nothing but a slash.
    for (const auto& p : context.selection) EXPECT_FALSE(p.size() > 1 && p.back() == '/') << p;
  }
}

TEST_F(FinderSyncTest, EmptyOrMissingSelectionGivesNoFacts) {
  const auto sync = make();
  // No selection at all (nullopt) and, further down, an empty list must both end in an empty
  // selection without any keys, not in keys set to "false".
  controller.setSelectedItemURLs(std::nullopt);
  controller.setTargetedURL(platform::FileURL::fileURL("/Users/a/Photos/"));
  auto context = sync->makeContext(Source::toolbar, false);
  EXPECT_TRUE(context.selection.empty());
  EXPECT_TRUE(context.options.empty());
  EXPECT_EQ(context.target, "/Users/a/Photos");
  EXPECT_EQ(context.source, Source::toolbar);

  controller.setSelectedItemURLs(std::vector<platform::FileURL>{});
  controller.setTargetedURL(std::nullopt);
  context = sync->makeContext(Source::unknown, false);
  EXPECT_TRUE(context.options.empty());
  EXPECT_FALSE(context.target);

  // Removing the trailing slash must not turn the root into an empty path.
  controller.setTargetedURL(platform::FileURL::fileURL("/", true));
  EXPECT_EQ(sync->makeContext(Source::unknown, false).target, "/");
}

TEST_F(FinderSyncTest, ContainerAndSidebarMenusIgnoreTheSelection) {
  const auto sync = make();
  select({"/p/a.jpg"}, "/p/");
  for (const auto source : {Source::containerContextMenu, Source::sidebarContextMenu}) {
    const auto context = sync->makeContext(source, false);
    EXPECT_TRUE(context.selection.empty());
    EXPECT_TRUE(context.options.empty());
    EXPECT_EQ(context.target, "/p");
  }
  // The same controller state with another source does give the file, so the empty results above
  // come from the source and not from a selection that was never set.
  EXPECT_EQ(sync->makeContext(Source::unknown, false).selection, std::vector<std::string>{"/p/a.jpg"});
}

TEST_F(FinderSyncTest, ModifierKeysOnlyWhenAskedFor) {
  const auto sync = make();
  select({"/p/a.txt"});
  // The extra 0x1 bit must leave no trace: the expected set holds command and shift alone.
  platform::ModifierFlags::setCurrent(platform::ModifierFlags::command | platform::ModifierFlags::shift | 0x1);
  EXPECT_EQ(sync->makeContext(Source::itemsContextMenu, true).modifiers,
            (FinderModifierKeys{FinderModifierKeys::command, FinderModifierKeys::shift}));
  // Command and shift are still set here, so the empty result comes from the false argument.
  EXPECT_TRUE(sync->makeContext(Source::itemsContextMenu, false).modifiers.isEmpty());
  platform::ModifierFlags::setCurrent(platform::ModifierFlags::option | platform::ModifierFlags::control);
  EXPECT_EQ(sync->makeContext(Source::itemsContextMenu, true).modifiers,
            (FinderModifierKeys{FinderModifierKeys::option, FinderModifierKeys::control}));
  // The flags are set through a static call and outlive the fixture, so they are cleared for
  // whichever test runs next in this process. EXPECT does not return early, so a failed comparison
  // above still gets here.
  platform::ModifierFlags::setCurrent(0);
}
