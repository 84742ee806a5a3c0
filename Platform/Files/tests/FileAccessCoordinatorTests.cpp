/*
 * Checks what a coordinator does with the answers of a file coordination and how it orders claims
 * made by several threads. Most tests fill in the fields of a scripted coordination, pass it to a
 * FileAccessCoordinator and look at the value, the exception or the download count that comes out.
 * The tests of local files and of waiting writers use a default-constructed coordinator, with real
 * files in the first and real threads in the second. No scripted test touches the disk, so the
 * paths in them need not exist.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "Platform/Files/FileAccessCoordinator.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
using orvane::testing::TemporaryDirectory;
using namespace std::chrono_literals;

namespace {

// A coordination whose answers a test chooses.
struct ScriptedCoordination : FileCoordination {
  UbiquitousValues values;
  bool valuesFail = false;
  bool downloadFails = false;
  // Mutable because the interface's methods are const. It is raised only after the refusal check,
  // so a refused download leaves it at 0.
  mutable int downloadsStarted = 0;

  // False plays a coordination that returns without ever calling the accessor.
  bool runsBlock = true;
  std::optional<FileURL> grants;  // the URL handed to the block, when not the requested one
  // Handed back as a return value, not thrown. Null, the default, means the coordination reports
  // no failure.
  std::exception_ptr error;       // reported after the block

  UbiquitousValues ubiquitousValues(const FileURL& url) const override {
    if (valuesFail) throw FileError(FileError::Kind::systemCall, 2, "stat", url.path);
    return values;
  }
  void startDownloadingUbiquitousItem(const FileURL& url) const override {
    if (downloadFails) throw FileError(FileError::Kind::systemCall, 5, "download", url.path);
    ++downloadsStarted;
  }
  // The block runs before the error is returned, so a test can have both an accessor that finished
  // and a coordination that failed. An exception escaping the block would skip the return and lose
  // the error.
  std::exception_ptr coordinateReading(const FileURL& url, FileReadingOptions, const Block& block) const override {
    if (runsBlock) block(grants.value_or(url));
    return error;
  }
  // Writing shares the reading path, so the same fields script both. The options play no part in
  // either.
  std::exception_ptr coordinateWriting(const FileURL& url, FileWritingOptions, const Block& block) const override {
    return coordinateReading(url, {}, block);
  }
};

// The payload shows that the very exception thrown by the accessor arrives, with its own type and
// contents, and not a wrapper around it.
struct CallerError : std::runtime_error {
  int payload;
  explicit CallerError(int value) : std::runtime_error("caller"), payload(value) {}
};

const FileURL someFile = FileURL::fileURL("/data/a.zip");

}  // namespace

// A download is wanted only when the item is known to be ubiquitous and its status is not the
// current one. An unknown flag counts as local, while an unknown status of a cloud item counts as
// not current. The call's result and the number of downloads started must agree.
TEST(FileAccessCoordinator, AsksForADownloadOnlyForCloudItemsThatAreNotCurrent) {
  struct Case {
    std::optional<bool> ubiquitous;
    std::optional<std::string> status;
    bool startsDownload;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {false, "NSURLUbiquitousItemDownloadingStatusNotDownloaded", false},
      {true, std::string(ubiquitousItemDownloadingStatusCurrent), false},
      {true, "NSURLUbiquitousItemDownloadingStatusNotDownloaded", true},
      {true, "NSURLUbiquitousItemDownloadingStatusDownloaded", true},
      {true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    ScriptedCoordination coordination;
    coordination.values = {c.ubiquitous, c.status};
    EXPECT_EQ(FileAccessCoordinator(coordination).requestUbiquitousDownloadIfNeeded(someFile), c.startsDownload);
    EXPECT_EQ(coordination.downloadsStarted, c.startsDownload ? 1 : 0);
  }
}

TEST(FileAccessCoordinator, UnreadableValuesOrARefusedDownloadFailWithTheSystemsError) {
  ScriptedCoordination unreadable;
  unreadable.valuesFail = true;
  // These values alone would call for a download, so the count of 0 below shows that the failed
  // lookup stopped the request before it got that far.
  unreadable.values = {true, std::nullopt};
  EXPECT_THROW(FileAccessCoordinator(unreadable).requestUbiquitousDownloadIfNeeded(someFile), FileError);
  EXPECT_EQ(unreadable.downloadsStarted, 0);

  ScriptedCoordination refused;
  refused.values = {true, std::nullopt};
  refused.downloadFails = true;
  EXPECT_THROW(FileAccessCoordinator(refused).requestUbiquitousDownloadIfNeeded(someFile), FileError);
}

TEST(FileAccessCoordinator, LocalFilesNeedNoDownloadAndMissingOnesFail) {
  TemporaryDirectory folder;
  // Without a scripted coordination the values come from the real file system, which is why a
  // missing file ends in ENOENT.
  const FileAccessCoordinator coordinator;
  EXPECT_FALSE(coordinator.requestUbiquitousDownloadIfNeeded(FileURL::fileURL(folder.write("a.txt", "x"))));
  try {
    coordinator.requestUbiquitousDownloadIfNeeded(FileURL::fileURL(folder / "missing"));
    FAIL() << "a missing file was examined";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), ENOENT);
  }
}

TEST(FileAccessCoordinator, TheCoordinationsErrorWinsOverWhatTheAccessorDid) {
  ScriptedCoordination coordination;
  // The coordination reports this after running the block, so accessor and coordination both have
  // an outcome and the coordinator has to choose.
  coordination.error = std::make_exception_ptr(FileError(FileError::Kind::systemCall, 13, "coordinate", "/data"));
  int runs = 0;
  try {
    FileAccessCoordinator(coordination).coordinateReading(someFile, {}, [&](const FileURL&) { return ++runs; });
    FAIL() << "the coordination's error was dropped";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), 13);
  }
  // The accessor ran to its end exactly once. Its value, 1, was given up in favour of the error.
  EXPECT_EQ(runs, 1);
  // Here both sides fail. FileError can only come out if the accessor's CallerError is held back
  // until the coordination has returned its own error.
  EXPECT_THROW(FileAccessCoordinator(coordination).coordinateWriting(someFile, {}, [](const FileURL&) -> int { throw CallerError(1); }),
               FileError);
}

TEST(FileAccessCoordinator, AnAccessorThatNeverRanIsAnErrorOfItsOwn) {
  ScriptedCoordination coordination;
  // No block and no error either: with nothing to return or rethrow, the coordinator has to report
  // the gap itself.
  coordination.runsBlock = false;
  EXPECT_THROW(FileAccessCoordinator(coordination).coordinateWriting(someFile, {}, [](const FileURL&) {}),
               FileAccessCoordinator::AccessError);
}

TEST(FileAccessCoordinator, TheAccessorsOwnErrorAndValuePassThroughUnchanged) {
  ScriptedCoordination coordination;
  coordination.grants = FileURL::fileURL("/moved/a.zip");
  const FileAccessCoordinator coordinator(coordination);
  try {
    // The int is spelled out because a lambda that only throws would be deduced to return void.
    coordinator.coordinateReading(someFile, {}, [](const FileURL&) -> int { throw CallerError(42); });
    FAIL() << "the accessor's error was lost";
  } catch (const CallerError& error) {
    EXPECT_EQ(error.payload, 42);
  }
  // The accessor sees the granted URL, and its value comes back as it was.
  const FileURL granted = coordinator.coordinateReading(someFile, {}, [](const FileURL& url) { return url; });
  EXPECT_EQ(granted.path, "/moved/a.zip");
}

// The reader is parked inside its accessor by two promises: one tells the test that the claim is
// held, the other lets it end. Everything between the two waits runs while "/box/sub" is claimed
// for reading.
TEST(FileAccessCoordinator, AWriterWaitsForOtherThreadsOnTheSamePathOrAFolderAboveIt) {
  const FileAccessCoordinator coordinator;
  std::promise<void> readerInside;
  std::promise<void> letReaderGo;
  std::atomic<bool> readerDone{false};
  std::thread reader([&] {
    coordinator.coordinateReading(FileURL::fileURL("/box/sub"), {}, [&](const FileURL&) {
      readerInside.set_value();
      letReaderGo.get_future().wait();
      // Set as the accessor's last act, so a writer admitted only after the claim ends must see
      // true.
      readerDone = true;
    });
  });
  // Without this wait the calls below could run before the reader holds its path, and would prove
  // nothing.
  readerInside.get_future().wait();

  // Readers share, and a writer elsewhere goes ahead.
  coordinator.coordinateReading(FileURL::fileURL("/box"), {}, [](const FileURL&) {});
  // Neither "/boxes/sub" nor "/box/sub" lies inside the other. Were this writer made to wait, the
  // test would hang, since the reader is released only further down.
  coordinator.coordinateWriting(FileURL::fileURL("/boxes/sub"), {}, [](const FileURL&) {});
  // The same thread may nest its own claims.
  coordinator.coordinateWriting(FileURL::fileURL("/elsewhere"), {}, [&](const FileURL&) {
    coordinator.coordinateWriting(FileURL::fileURL("/elsewhere/inner"), {}, [](const FileURL&) {});
  });

  // The writer needs a thread of its own: it has to block while this one goes on to release the
  // reader.
  auto writer = std::async(std::launch::async, [&] {
    return coordinator.coordinateWriting(FileURL::fileURL("/box"), {}, [&](const FileURL&) { return readerDone.load(); });
  });
  EXPECT_EQ(writer.wait_for(100ms), std::future_status::timeout);
  // Has to come before get(), which would otherwise wait for a writer that is waiting for the
  // reader.
  letReaderGo.set_value();
  EXPECT_TRUE(writer.get()) << "the writer ran while the reader held the path";
  reader.join();
}

TEST(FileAccessCoordinator, AccessErrorsAreAllEqualAndHashAlike) {
  using AccessError = FileAccessCoordinator::AccessError;
  // One is default-constructed and the other names its kind, so the two ways of making the error
  // must agree in equality and in hash.
  const AccessError one, other(AccessError::Kind::coordinationDidNotRun);
  EXPECT_EQ(one, other);
  EXPECT_EQ(std::hash<AccessError>{}(one), std::hash<AccessError>{}(other));
}
