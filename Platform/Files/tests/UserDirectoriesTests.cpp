#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Files/UserDirectories.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
using orvane::testing::TemporaryDirectory;

TEST(UserDirectories, EveryProcessFindsTheSameRuntimeFolderWithTheVariableOrWithout) {
  TemporaryDirectory sessions;
  const std::string mine = sessions / std::to_string(geteuid());
  const std::string fallback = "/tmp/orvane-" + std::to_string(geteuid());
  // No session folder of ours yet: the shared fallback.
  EXPECT_EQ(userRuntimeDirectory(nullptr, sessions.path()), fallback);

  ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
  // The session's folder, whether or not the process was told its name.
  EXPECT_EQ(userRuntimeDirectory(nullptr, sessions.path()), mine);
  EXPECT_EQ(userRuntimeDirectory(mine.c_str(), sessions.path()), mine);
  EXPECT_EQ(userRuntimeDirectory("relative", sessions.path()), mine);

  // One that others may enter is not taken for the session's.
  ASSERT_EQ(::chmod(mine.c_str(), 0755), 0);
  EXPECT_EQ(userRuntimeDirectory(nullptr, sessions.path()), fallback);

  TemporaryDirectory other;
  EXPECT_EQ(userRuntimeDirectory(other.path().c_str(), sessions.path()), other.path());
}
