/*
 * Checks that a menu snapshot saved by one process reaches another that already has the same
 * settings suite open. The parent opens its suite on a temporary directory, a forked child saves
 * the connections through a suite of its own, and the parent then synchronizes and loads. What it
 * loads is compared with menu values built from the same sample list.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/Files/FileSettingsSuite.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "RemoteConnections/RemoteConnectionStore.hpp"
#include "RemoteConnections/RemoteMenuTag.hpp"

using namespace orvane;
using platform::FileSettingsSuite;
using platform::Uuid;

namespace {

constexpr std::string_view suiteName = "group.com.kelvara.orvane";

// The ids are fixed because child and parent each call this and must get equal lists; random ids
// would differ.
std::vector<RemoteConnection> savedConnections() {
  RemoteConnection nas;
  nas.id = *Uuid::parse("11111111-2222-4333-8444-555555555555");
  nas.name = "NAS";
  nas.kind = RemoteConnectionKind::smb;
  nas.host = "smb://nas.local/Public";
  nas.destination = {.id = "/Public", .displayPath = "/Projects/2024/"};
  nas.recentDestinations = {{.id = "/Public/M\xC3\xA4rz", .displayPath = "/M\xC3\xA4rz"}};
  RemoteConnection off = nas;
  off.id = *Uuid::parse("22222222-2222-4333-8444-555555555555");
  off.name = "Off";
  // The disabled connection stands between the enabled ones, so the expected snapshot is made from
  // indexes 0 and 2.
  off.isEnabled = false;
  RemoteConnection web;
  web.id = *Uuid::parse("33333333-2222-4333-8444-555555555555");
  web.name = "Web";
  web.kind = RemoteConnectionKind::sftp;
  web.destination = {.id = "/var/www", .displayPath = "  /var/www  "};
  return {nas, off, web};
}

// Runs `work` in a child process and gives its exit status, waiting at most
// 30 seconds.
template <class Work>
int inChildProcess(Work work) {
  // The child works on a copy of the parent's memory, so its result comes back through the exit
  // status and the saved files.
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 1;
    try {
      status = work() ? 0 : 2;
    } catch (...) {
    }
    // _exit keeps the child from returning into the test runner and from running the parent's exit
    // handlers a second time.
    _exit(status);
  }
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs, which leaves room to watch the deadline.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child must still be waited for, or it would stay behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(RemoteConnectionStore, SnapshotSavedByOneProcessIsLoadedByAnother) {
  orvane::testing::TemporaryDirectory container;
  // The extension's suite is open before the application saves.
  FileSettingsSuite extensionSuite(container.path(), suiteName);
  EXPECT_TRUE(RemoteConnectionStore::loadMenuSnapshot(extensionSuite).empty());

  const int status = inChildProcess([&] {
    auto applicationSuite = std::make_shared<FileSettingsSuite>(container.path(), suiteName);
    RemoteConnectionStore(applicationSuite).save(savedConnections());
    return true;
  });
  ASSERT_EQ(status, 0);

  // The suite was opened and read before the child wrote, so it is synchronized before loading
  // again.
  ASSERT_TRUE(extensionSuite.synchronize());
  const auto snapshot = RemoteConnectionStore::loadMenuSnapshot(extensionSuite);
  const auto connections = savedConnections();
  const std::vector<RemoteMenuConnection> expected = {RemoteMenuConnection(connections[0]),
                                                      RemoteMenuConnection(connections[2])};
  EXPECT_EQ(snapshot, expected);
  ASSERT_EQ(snapshot.size(), 2u);
  // The share "Public" from the host is joined to "/Projects/2024/" without its outer slashes.
  EXPECT_EQ(snapshot[0].destinations[0].label, "Public/Projects/2024");
  EXPECT_EQ(snapshot[0].destinations[1].label, "Public/M\xC3\xA4rz");
  EXPECT_EQ(snapshot[1].destinations[0].label, "/var/www");

  // A fresh reader sees the same, and the worked tag resolves against it.
  FileSettingsSuite fresh(container.path(), suiteName);
  const auto clicked = RemoteConnectionStore::loadMenuSnapshot(fresh);
  EXPECT_EQ(clicked, snapshot);
  // The tag is made from one loaded snapshot and resolved against the other; row (0, 0) is the
  // first folder of "NAS".
  const auto tag = RemoteMenuTag::tag(RemoteMenuTag::Row::upload(0, 0), snapshot);
  EXPECT_EQ(RemoteMenuTag::resolve(tag, clicked), (RemoteMenuTag::Selection{connections[0].id, "/Public"}));
}
