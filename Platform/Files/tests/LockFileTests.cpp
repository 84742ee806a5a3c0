/*
 * Checks LockFile against a real file system: a lock asked for twice in one process, a lock held
 * by a forked child, and names that are links or FIFOs. Each test makes its own
 * TemporaryDirectory, so no lock path is shared between tests. A lock ends with its holder's scope
 * or its process, and isHeld or tryExclusive is then asked again to see the change.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "Platform/Files/LockFile.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
using orvane::testing::TemporaryDirectory;

TEST(LockFile, OneHolderAtATimeEvenWithinOneProcess) {
  TemporaryDirectory dir;
  const std::string path = dir / "queue.lock";
  EXPECT_FALSE(LockFile::isHeld(path));  // missing: nobody holds it
  {
    const auto held = LockFile::exclusive(path);
    EXPECT_TRUE(LockFile::isHeld(path));
    EXPECT_FALSE(LockFile::tryExclusive(path).has_value());
    std::stop_source stop;
    // The stop may come before exclusive begins to wait or during the wait; both must end in
    // EINTR. The thread is joined at the end of this block, before the outer lock is released.
    std::jthread stopper([&] { stop.request_stop(); });
    try {
      LockFile::exclusive(path, stop.get_token());
      ADD_FAILURE() << "a held lock was taken twice";
    } catch (const FileError& error) {
      EXPECT_EQ(error.code(), EINTR);  // the wait ended by the stop
    }
  }
  EXPECT_FALSE(LockFile::isHeld(path));
  EXPECT_TRUE(LockFile::tryExclusive(path).has_value());

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LockFile, TheLockIsSeenByAnotherProcessAndDiesWithIt) {
  TemporaryDirectory dir;
  const std::string path = dir / "app.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto held = LockFile::exclusive(path);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char byte;
  // The child writes its byte only once it has the lock, so the checks below cannot run too early.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_TRUE(LockFile::isHeld(path));
  EXPECT_FALSE(LockFile::tryExclusive(path).has_value());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL runs no destructors: the kernel drops the lock as it closes the dead child's files,
  // which waitpid has waited for.
  EXPECT_FALSE(LockFile::isHeld(path));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(LockFile, RefusesALinkAndReportsTheFailingCall) {
  TemporaryDirectory dir;
  // The target does not exist, so ELOOP has to come from the link itself.
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "planted.lock").c_str()), 0);
  try {
    LockFile::exclusive(dir / "planted.lock");
    FAIL() << "locked through a link";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), ELOOP);
  }
  EXPECT_FALSE(LockFile::tryExclusive(dir / "no-folder/x.lock").has_value());
  EXPECT_FALSE(LockFile::isHeld(dir / "planted.lock"));
}

TEST(LockFile, ANameThatIsNoRegularFileIsHeldByNobodyAndNeverWaitedOn) {
  TemporaryDirectory dir;
  const std::string fifo = dir / "app.lock", link = dir / "link.lock";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held to the end of the test, so that "not held" for the link below cannot merely mean that its
  // target is free.
  const auto held = LockFile::exclusive(dir / "real.lock");
  ASSERT_EQ(::symlink((dir / "real.lock").c_str(), link.c_str()), 0);
  // Opening a FIFO for reading blocks until a writer comes, so the question is asked on another
  // thread, with a limit of ten seconds.
  auto answer = std::async(std::launch::async, [&] { return LockFile::isHeld(fifo); });
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Give the waiting open its writer, so that the test can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ADD_FAILURE() << "waited on a FIFO";
    answer.wait();
    ::close(writer);
  }
  EXPECT_FALSE(answer.get());
  EXPECT_FALSE(LockFile::isHeld(link));
}
