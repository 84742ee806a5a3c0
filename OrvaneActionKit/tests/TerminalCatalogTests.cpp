/*
 * Fixes the terminal catalogue's contents, the argument lists it builds for opening a folder, and
 * the JSON form of one terminal. The first test covers the table and its lookups, the second the
 * arguments for each way of launching, and the third a round trip through JSON with the inputs
 * that must be refused. Lookups return pointers into the catalogue, null when nothing matches.
 */
#include <gtest/gtest.h>

#include "OrvaneActionKit/TerminalCatalog.hpp"

using namespace orvane;
using Strings = std::vector<std::string>;

TEST(TerminalCatalog, KnownTerminalsAndLookups) {
  const auto& known = TerminalCatalog::known();
  // Stops the test on a wrong size, because known[7] is read below.
  ASSERT_EQ(known.size(), 8u);
  Strings names;
  for (const auto& t : known) {
    names.push_back(t.name);
    EXPECT_EQ(t.id, t.bundleIdentifier);
    EXPECT_NE(t.action, FinderAction::openInDefaultTerminal);
  }
  EXPECT_EQ(names, (Strings{"Terminal", "iTerm2", "Alacritty", "kitty", "Warp", "WezTerm", "Ghostty", "Tabby"}));

  EXPECT_EQ(TerminalCatalog::terminal("dev.warp")->name, "Warp");
  // The text lookup accepts more than the identifier used for opening: "io.alacritty" finds the
  // terminal that opens as "org.alacritty".
  EXPECT_EQ(TerminalCatalog::terminal("io.alacritty")->name, "Alacritty");
  EXPECT_EQ(TerminalCatalog::terminal("com.apple.terminal"), nullptr);
  EXPECT_EQ(TerminalCatalog::terminal(FinderAction::openInDefaultTerminal), nullptr);
  // Compares addresses: the lookup must return the catalogue's own entry, not a copy.
  EXPECT_EQ(TerminalCatalog::terminal(FinderAction::openInTabby), &known[7]);
  EXPECT_EQ(TerminalCatalog::terminal(FinderAction::copyPaths), nullptr);
}

TEST(TerminalCatalog, OpenArgumentsPerLaunchStyle) {
  const std::string dir = "/Users/me/My Folder";
  // Dereferences the lookup unchecked, so pass only actions that have a terminal. The folder's
  // space needs no quoting, since each string is one argument.
  auto args = [&](FinderAction a, std::optional<std::string_view> installed = std::nullopt) {
    return TerminalCatalog::terminal(a)->openArguments(dir, installed);
  };
  // Warp receives the folder as a document to open; the terminals below get it as a program
  // argument after "--args".
  EXPECT_EQ(args(FinderAction::openInWarp), (Strings{"-b", "dev.warp.Warp-Stable", dir}));
  // An installed identifier replaces the default one after "-b".
  EXPECT_EQ(args(FinderAction::openInWarp, "dev.warp.Warp-Nightly"), (Strings{"-b", "dev.warp.Warp-Nightly", dir}));
  EXPECT_EQ(args(FinderAction::openInAlacritty),
            (Strings{"-n", "-b", "org.alacritty", "--args", "--working-directory", dir}));
  EXPECT_EQ(args(FinderAction::openInKitty), (Strings{"-n", "-b", "net.kovidgoyal.kitty", "--args", "--single-instance",
                                                     "--instance-group", "1", "--directory", dir}));
  EXPECT_EQ(args(FinderAction::openInWezTerm),
            (Strings{"-n", "-b", "com.github.wez.wezterm", "--args", "start", "--cwd", dir}));
  EXPECT_EQ(args(FinderAction::openInTabby), (Strings{"-n", "-b", "org.tabby", "--args", "--directory", dir}));
}

TEST(TerminalDefinition, JSONAndEquality) {
  const auto& warp = *TerminalCatalog::terminal(FinderAction::openInWarp);
  const auto encoded = warp.toJSON();
  EXPECT_EQ(encoded["launchStyle"], "openDocument");
  EXPECT_EQ(encoded["action"], "openInWarp");
  EXPECT_EQ(TerminalDefinition::fromJSON(encoded), warp);
  // Written in field order; a file written with sorted keys still reads.
  const auto written = platform::json::OrderedJson::parse(platform::json::encode(encoded));
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "bundleIdentifier", "alternateBundleIdentifiers", "action",
                                            "launchStyle"}));
  EXPECT_EQ(TerminalDefinition::fromJSON(platform::json::parse(platform::json::Json(encoded).dump())), warp);
  // Equal definitions must hash alike, or hashed containers would not find them.
  EXPECT_EQ(std::hash<TerminalDefinition>{}(TerminalDefinition::fromJSON(encoded)), std::hash<TerminalDefinition>{}(warp));

  auto otherId = encoded;
  otherId["id"] = "custom";
  // Decoding keeps an id that differs from the bundle identifier, and the id takes part in
  // equality.
  const auto decoded = TerminalDefinition::fromJSON(otherId);
  EXPECT_EQ(decoded.id, "custom");
  EXPECT_NE(decoded, warp);

  // Each round removes one key from a fresh copy, so the error comes from that key alone; none of
  // the three has a default.
  for (const char* key : {"id", "alternateBundleIdentifiers", "launchStyle"}) {
    auto missing = encoded;
    missing.erase(key);
    EXPECT_THROW(TerminalDefinition::fromJSON(missing), platform::json::DecodingError) << key;
  }
  auto unknownStyle = encoded;
  // An unknown style is an error, not a fallback to some known style.
  unknownStyle["launchStyle"] = "iterm";
  EXPECT_THROW(TerminalDefinition::fromJSON(unknownStyle), platform::json::DecodingError);
}
