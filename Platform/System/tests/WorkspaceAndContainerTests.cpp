/*
 * Checks application locks, opening of URLs and per-group data folders against the real file
 * system and a real child process. Each test first points the relevant environment variables at a
 * temporary folder or at nothing, then calls the shared instances, which have to follow the
 * environment in force at that moment. Later steps build on folders created by earlier calls, so
 * their order matters.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Platform/System/AppGroupContainer.hpp"
#include "Platform/System/Workspace.hpp"
#include "TestSupport/ScopedVariable.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
using orvane::testing::ScopedVariable;
using orvane::testing::TemporaryDirectory;

TEST(Workspace, AnApplicationRunsWhileItHoldsItsLock) {
  TemporaryDirectory dir;
  ScopedVariable runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  const auto& workspace = Workspace::standard();
  EXPECT_FALSE(workspace.isApplicationRunning("com.example.app"));
  {
    // The application counts as running exactly as long as this object lives; the closing brace
    // below releases it.
    RunningApplicationLock lock("com.example.app");
    ASSERT_TRUE(lock.held());
    EXPECT_TRUE(workspace.isApplicationRunning("com.example.app"));
    EXPECT_FALSE(workspace.isApplicationRunning("com.example.other"));
    // The second attempt comes from the same process, so the lock has to exclude other holders
    // within a process too. It reports failure through held() instead of throwing or waiting.
    RunningApplicationLock second("com.example.app");
    EXPECT_FALSE(second.held());
  }
  EXPECT_FALSE(workspace.isApplicationRunning("com.example.app"));
  EXPECT_FALSE(workspace.isApplicationRunning("../escape"));
  // Text that starts with a dash could be taken for an option by the opener, so it must be
  // refused.
  EXPECT_FALSE(workspace.open("--help"));
}

TEST(AppGroupContainer, IsAPrivateFolderOfThisUser) {
  TemporaryDirectory dir;
  ScopedVariable data("XDG_DATA_HOME", dir.path().c_str());
  const auto& containers = AppGroupContainer::standard();
  const auto path = containers.containerPath("GROUP.com.example");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, dir / "orvane/group-containers/GROUP.com.example");
  struct stat info {};
  ASSERT_EQ(lstat(path->c_str(), &info), 0);
  // The mask drops the file type and keeps all permission bits, set-id and sticky included.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_EQ(containers.containerPath(bad), std::nullopt) << bad;

  // A link planted where the container belongs is not accepted.
  symlink(dir.path().c_str(), (dir / "orvane/group-containers/planted").c_str());
  EXPECT_EQ(containers.containerPath("planted"), std::nullopt);
  // Only root may give a folder to another user. The mode is already 0700, so ownership is the one
  // thing left to reject.
  if (geteuid() == 0) {
    mkdir((dir / "orvane/group-containers/foreign").c_str(), 0700);
    ASSERT_EQ(chown((dir / "orvane/group-containers/foreign").c_str(), 65534, 65534), 0);
    EXPECT_EQ(containers.containerPath("foreign"), std::nullopt);
  }
}

TEST(AppGroupContainer, IsAbsentWithoutADataFolder) {
  ScopedVariable data("XDG_DATA_HOME", nullptr);
  ScopedVariable home("HOME", nullptr);
  EXPECT_EQ(AppGroupContainer::standard().containerPath("GROUP.com.example"), std::nullopt);
  // This nests over the null setting above and is undone first. Nothing can be created below
  // /dev/null because it is not a directory.
  ScopedVariable unusable("XDG_DATA_HOME", "/dev/null/data");
  EXPECT_EQ(AppGroupContainer::standard().containerPath("GROUP.com.example"), std::nullopt);
}

TEST(Workspace, TheOpenerGetsTheURLAndNoneOfOurStreams) {
  // In the script, $$ stays the script's own process id even inside $( ), so it reports its own
  // streams and not the pipe of the substitution. The report is written under a temporary name and
  // then renamed, so the loop below sees either nothing or the complete text.
  TemporaryDirectory dir;
  // An opener that reports where its standard streams go.
  const std::string opener = dir.write(
      "bin/xdg-open",
      "#!/bin/sh\nstreams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
      "printf '%s\\n%s\\n' \"$streams\" \"$1\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n");
  ::chmod(opener.c_str(), 0755);
  // The test's folder comes first so its xdg-open is found; the system folders stay because the
  // script needs readlink and mv.
  const std::string path = dir / "bin:/usr/bin:/bin";
  ScopedVariable search("PATH", path.c_str());
  ASSERT_TRUE(Workspace::standard().open("orvane://wake"));
  std::string report;
  // The opener runs on its own, so its report is awaited for up to about ten seconds.
  for (int attempt = 0; attempt < 1000 && report.empty(); ++attempt) {
    std::ifstream in(opener + ".out");
    report.assign(std::istreambuf_iterator<char>(in), {});
    if (report.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(report, "/dev/null\n/dev/null\n/dev/null\norvane://wake\n");
}
