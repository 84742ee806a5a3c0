// Installed applications, found by bundle identifier.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/System/ApplicationLocator.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
namespace fs = std::filesystem;
using TemporaryFolder = orvane::testing::TemporaryDirectory;

// Both folder lists point into a temporary directory, so what the host has installed cannot change
// the result. A desktop entry needs only to exist, while a program must also be executable.
TEST(ApplicationLocator, FindsDesktopEntriesAndExecutables) {
  TemporaryFolder folder;
  folder.write("applications/kitty.desktop", "[Desktop Entry]\n");
  folder.write("bin/alacritty", "#!/bin/sh\n");
  fs::permissions(folder.path() + "/bin/alacritty", fs::perms::owner_all);
  folder.write("bin/wezterm", "not executable");
  // The file exists under the expected name but lacks execute permission, so the lookup below must
  // reject it.
  fs::permissions(folder.path() + "/bin/wezterm", fs::perms::owner_read);
  LinuxApplicationLocator locator({folder.path() + "/applications"}, {folder.path() + "/bin"});
  EXPECT_EQ(locator.urlForApplication("net.kovidgoyal.kitty"), folder.path() + "/applications/kitty.desktop");
  EXPECT_EQ(locator.urlForApplication("io.alacritty"), folder.path() + "/bin/alacritty");
  EXPECT_FALSE(locator.urlForApplication("com.github.wez.wezterm"));
  // Neither this identifier nor the next has a matching file in the folders.
  EXPECT_FALSE(locator.urlForApplication("com.apple.Terminal"));
  EXPECT_FALSE(locator.urlForApplication("org.unknown"));
}
