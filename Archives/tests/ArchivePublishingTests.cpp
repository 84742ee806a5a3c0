/*
 * Moves extracted items from a staging folder into a destination and checks what happens when
 * names collide, links intervene or the work stops midway. `Publication` builds both folders in a
 * temporary directory, the tests fill them through `staged` and `existing`, and `publish` runs the
 * code under test. By default new files contain "new" and existing ones "old", so contents show
 * which file ended where. Failures are injected by subclasses of `FileCoordination` that act
 * around each coordinated write. Manifests taken before and after then show whether the folders
 * were restored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "Archives/ArchivePublishing_p.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Process/Task.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/FolderManifest.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::fileContents;

using namespace orvane;
using orvane::platform::FileURL;
using orvane::testing::folderManifest;
using orvane::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// A staging folder's work folder and a destination beside it.
struct Publication {
  // Must stay the first member: members are initialised in order of declaration, and the two paths
  // below are built from it.
  TemporaryDirectory root;
  // `publish` passes the staging folder and the name "out" separately, so this path has to agree
  // with both.
  std::string work = root / "staging/out";
  std::string destination = root / "destination";

  Publication() {
    fs::create_directories(work);
    fs::create_directories(destination);
  }
  // The name may contain slashes; missing parent folders are made, so "docs/a.txt" also stages the
  // folder "docs".
  void staged(const std::string& name, const std::string& content = "new") const { write(work + "/" + name, content); }
  void existing(const std::string& name, const std::string& content = "old") const {
    write(destination + "/" + name, content);
  }
  static void write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // Lists the top level only, since a folder is published as one item. Directory order is
  // unspecified, hence the sort.
  std::vector<FileURL> items() const {
    std::vector<FileURL> urls;
    // `is_directory` follows links, so a link to a folder needs the second test to be passed on as
    // a link and not as a folder.
    for (const auto& entry : fs::directory_iterator(work))
      urls.push_back(FileURL::fileURL(entry.path().string(), entry.is_directory() && !entry.is_symlink()));
    std::sort(urls.begin(), urls.end());
    return urls;
  }
  ArchiveExtractionRequest request(const std::string& archiveName, bool wrap = false) const {
    // The request keeps the policy `ask`, while `publish` hands over the policy to apply as a
    // separate argument, just as a caller would after resolving it.
    return {FileURL::fileURL(root / archiveName), FileURL::fileURL(destination, true), ArchiveCollisionPolicy::ask, wrap,
            std::nullopt};
  }
  std::vector<FileURL> publish(const platform::FileAccessCoordinator& coordinator,
                               const ArchiveExtractionRequest& request, ArchiveCollisionPolicy policy,
                               std::stop_token stop = {}) const {
    return publishing::publishStagedItems(coordinator, staging::HeldFolder::open(FileURL::fileURL(root / "staging")),
                                          "out", items(), staging::HeldFolder::open(FileURL::fileURL(destination)),
                                          request, policy, stop);
  }
  std::string publish(ArchiveCollisionPolicy policy, const std::string& archiveName = "photos.tar.gz",
                      const platform::FileAccessCoordinator& coordinator = {}) const {
    // These archives are expected to publish exactly one top-level item, whether a single staged
    // item or the folder wrapped around several. The path is returned relative to the destination,
    // so tests can compare plain names such as "photos 2".
    const auto published = publish(coordinator, request(archiveName), policy);
    EXPECT_EQ(published.size(), 1u);
    return fs::path(published.front().path).lexically_relative(destination);
  }
};

// Fails every coordinated write after the first `allowed`, optionally
// planting an item first so that undoing a move cannot succeed either.
struct FailingCoordination : platform::FileCoordination {
  // The number of writes still let through. It is mutable because the overridden method is const
  // but has to count.
  mutable int allowed;
  std::string plantBeforeFailing;
  explicit FailingCoordination(int moves) : allowed(moves) {}
  std::exception_ptr coordinateWriting(const FileURL& url, platform::FileWritingOptions options,
                                       const Block& block) const override {
    // With 2 allowed, the first two writes go ahead, and the third and those after it fail.
    if (allowed-- > 0) return FileCoordination::coordinateWriting(url, options, block);
    if (!plantBeforeFailing.empty()) std::ofstream(plantBeforeFailing) << "in the way";
    // The error is returned, not thrown, as the interface asks; the planted item is already in
    // place by then.
    return std::make_exception_ptr(platform::FileError(platform::FileError::Kind::systemCall, EIO, "coordinate", url.path));
  }
};

}  // namespace

TEST(CollisionPolicy, AsksOnlyWhenThePublishedNameIsTakenAndKeepsBothUnlessToldToMerge) {
  // Two staged items get wrapped in a folder named after the archive, "photos". That name decides
  // whether there is a collision, not "a.jpg" or "b.jpg".
  Publication p;
  p.staged("a.jpg");
  p.staged("b.jpg");
  int asked = 0;
  std::string askedName;
  auto answer = [&](ArchiveCollisionPolicy reply) {
    // `reply` is copied because the returned function outlives the call to `answer`; the counters
    // belong to the test and can be referenced.
    return [&, reply](const std::string& name) {
      ++asked;
      askedName = name;
      return reply;
    };
  };
  const auto request = p.request("photos.tar.gz");
  // With the name free, the policy comes back unchanged and nobody is asked.
  EXPECT_EQ(publishing::resolveCollisionPolicy(ArchiveCollisionPolicy::ask, p.items(), request, answer(ArchiveCollisionPolicy::merge)),
            ArchiveCollisionPolicy::ask);
  EXPECT_EQ(asked, 0);

  // A dangling link takes the name as much as a file does.
  fs::create_symlink("nowhere", p.destination + "/photos");
  // The link points nowhere, so a check that follows links would report the name as free.
  EXPECT_EQ(publishing::resolveCollisionPolicy(ArchiveCollisionPolicy::ask, p.items(), request, answer(ArchiveCollisionPolicy::merge)),
            ArchiveCollisionPolicy::merge);
  EXPECT_EQ(askedName, "photos");
  // Answering `ask` again settles nothing, so the outcome falls back to `keepBoth`, which loses no
  // data.
  EXPECT_EQ(publishing::resolveCollisionPolicy(ArchiveCollisionPolicy::ask, p.items(), request, answer(ArchiveCollisionPolicy::ask)),
            ArchiveCollisionPolicy::keepBoth);
  EXPECT_EQ(publishing::resolveCollisionPolicy(ArchiveCollisionPolicy::keepBoth, p.items(), request, answer(ArchiveCollisionPolicy::merge)),
            ArchiveCollisionPolicy::keepBoth);
  // Just the two `ask` calls after the link was made reached the callback; a policy already
  // decided is used without a question.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(p.publish(ArchiveCollisionPolicy::keepBoth), "photos 2");
  EXPECT_EQ(fs::read_symlink(p.destination + "/photos"), "nowhere");
}

TEST(Publishing, NeverTouchesAnExistingItemWhenAFileMeetsAnything) {
  struct Case {
    const char* name;
    std::function<void(Publication&)> arrange;
    ArchiveCollisionPolicy policy;
    std::string archive;
    std::string published;
  };
  // Most cases request a merge, yet merging applies only where a folder meets a folder, so the
  // others get a number. It goes before the extension of a file: "report 2.pdf". In the last case,
  // removing ".zip" from "...zip" leaves "..", which would mean the parent folder, so the full
  // archive name is used.
  const Case cases[] = {
      {"file over file", [](Publication& p) { p.staged("report.pdf"); p.existing("report.pdf"); },
       ArchiveCollisionPolicy::merge, "report.zip", "report 2.pdf"},
      {"file over folder", [](Publication& p) { p.staged("report.pdf"); p.existing("report.pdf/inside"); },
       ArchiveCollisionPolicy::merge, "report.zip", "report 2.pdf"},
      {"folder over file", [](Publication& p) { p.staged("docs/a.txt"); p.existing("docs"); },
       ArchiveCollisionPolicy::merge, "docs.zip", "docs 2"},
      {"wrapped over a file with the stem's name", [](Publication& p) { p.staged("a"); p.staged("b"); p.existing("photos"); },
       ArchiveCollisionPolicy::merge, "photos.tar.gz", "photos 2"},
      {"wrapped over a folder, keeping both", [](Publication& p) { p.staged("a"); p.staged("b"); p.existing("photos/a"); },
       ArchiveCollisionPolicy::keepBoth, "photos.tar.gz", "photos 2"},
      {"a stem that would name the parent", [](Publication& p) { p.staged("a"); p.staged("b"); },
       ArchiveCollisionPolicy::merge, "...zip", "...zip"},
  };
  for (const Case& c : cases) {
    Publication p;
    c.arrange(p);
    const std::string before = folderManifest(p.destination);
    EXPECT_EQ(p.publish(c.policy, c.archive), c.published) << c.name;
    const std::string after = folderManifest(p.destination);
    // Everything that was there is still there, unchanged.
    std::istringstream lines(before);
    // The appended newline keeps a line from matching merely as the beginning of a longer one.
    for (std::string line; std::getline(lines, line);) EXPECT_NE(after.find(line + "\n"), std::string::npos) << c.name << ": " << line;
  }
}

TEST(Publishing, MergesFolderIntoFolderEntryByEntry) {
  Publication p;
  // "a.txt" exists on both sides and "sub" is a folder on both sides. The first must be kept
  // twice, the second entered and merged in turn.
  p.staged("docs/a.txt");
  p.staged("docs/new.txt");
  p.staged("docs/sub/deep.txt");
  p.staged("docs/.hidden");
  p.existing("docs/a.txt");
  p.existing("docs/sub/keep.txt");
  EXPECT_EQ(p.publish(ArchiveCollisionPolicy::merge, "docs.zip"), "docs");
  EXPECT_EQ(fileContents(p.destination + "/docs/a.txt"), "old");
  EXPECT_EQ(fileContents(p.destination + "/docs/a 2.txt"), "new");
  EXPECT_EQ(fileContents(p.destination + "/docs/new.txt"), "new");
  EXPECT_EQ(fileContents(p.destination + "/docs/.hidden"), "new");
  EXPECT_EQ(fileContents(p.destination + "/docs/sub/keep.txt"), "old");
  EXPECT_EQ(fileContents(p.destination + "/docs/sub/deep.txt"), "new");
}

TEST(Publishing, AMergeNeverGoesThroughALinkWhoeverMadeIt) {
  // The user's own link to a folder elsewhere, at the top or inside a folder
  // being merged: the staged folder arrives beside it, numbered, and nothing
  // reaches the folder it points to.
  struct Case {
    const char* name;
    std::string link;    // in the destination
    std::string target;  // its text
    std::string arrived;
  };
  // Both targets lead to the same folder beside the destination. The second link lies one level
  // deeper and so needs one more "..".
  const Case cases[] = {
      {"at the top", "docs", "../elsewhere", "docs 2/sub/b.txt"},
      {"inside", "docs/sub", "../../elsewhere", "docs/sub 2/b.txt"},
  };
  for (const Case& c : cases) {
    Publication p;
    fs::create_directories(p.root / "elsewhere");
    p.staged("docs/sub/b.txt");
    p.staged("docs/c.txt");
    // For the inner case "docs" must be a real folder before the link can be made in it. In the
    // other case "docs" is the link itself.
    if (c.link != "docs") p.existing("docs/kept.txt");
    fs::create_directory_symlink(c.target, p.destination + "/" + c.link);
    const std::string elsewhere = folderManifest(p.root / "elsewhere");
    // A link at the top renames the whole published folder. A link further down renames just the
    // entry that meets it, and the folder keeps its name.
    EXPECT_EQ(p.publish(ArchiveCollisionPolicy::merge, "docs.zip"), c.link == "docs" ? "docs 2" : "docs") << c.name;
    EXPECT_EQ(fs::read_symlink(p.destination + "/" + c.link), c.target) << c.name;
    EXPECT_TRUE(fs::exists(p.destination + "/" + c.arrived)) << c.name;
    EXPECT_EQ(folderManifest(p.root / "elsewhere"), elsewhere) << c.name;
  }
}

TEST(Publishing, AMergedLinkThatWouldLeadOutWhereItLandsIsRefusedAndRolledBack) {
  // Inside its own tree the link stays in; beside the link the destination
  // already holds, it would lead out of the destination.
  Publication p;
  p.staged("docs/new.txt");
  p.staged("docs/q/q/placeholder");
  // In staging, "q/q" is two real folders, so "q/q/../.." leads back to "docs". In the destination
  // "q" is a link to ".", so "q/q" is still "docs", and the two steps up pass the destination and
  // end in its parent. Checking the link where it was staged would therefore miss this.
  fs::create_directory_symlink("q/q/../..", p.work + "/docs/a");
  p.existing("docs/kept.txt");
  fs::create_directory_symlink(".", p.destination + "/docs/q");
  // Other entries may already have moved when the link is refused, so the manifest must match
  // again afterwards.
  const std::string before = folderManifest(p.destination);
  try {
    p.publish(ArchiveCollisionPolicy::merge, "docs.zip");
    FAIL() << "the link was published";
  } catch (const ArchiveServiceError& error) {
    EXPECT_EQ(error, ArchiveServiceError::unsafeArchiveContent("symlink \"a\" would point outside the destination folder"));
  }
  EXPECT_EQ(folderManifest(p.destination), before);
}

TEST(Publishing, AFolderMovedOutOfTheDestinationMidMergeReceivesNothing) {
  // Another user who may move a folder of the destination moves it away
  // just as the merge moves an entry into it.
  Publication p;
  p.staged("docs/sub/b.txt");
  p.existing("docs/sub/kept.txt");
  struct MovingAway : platform::FileCoordination {
    std::string folder, away;
    std::exception_ptr coordinateWriting(const FileURL& url, platform::FileWritingOptions options,
                                         const Block& block) const override {
      // The rename happens after the merge has chosen its target and right before the move runs.
      // Once the folder is gone the condition is false, so it is moved once.
      if (url.path.find("/docs/sub/") != std::string::npos && fs::exists(folder)) fs::rename(folder, away);
      return FileCoordination::coordinateWriting(url, options, block);
    }
  } moving;
  moving.folder = p.destination + "/docs/sub";
  moving.away = p.root / "away";
  const std::string theirs = folderManifest(moving.folder);
  try {
    p.publish(ArchiveCollisionPolicy::merge, "docs.zip", platform::FileAccessCoordinator(moving));
    FAIL() << "the merge went on";
  } catch (const platform::FileError& error) {
    // The move has to fail instead of following the folder to its new place. The manifest below
    // shows that nothing arrived there, and the staged file is still at its source.
    EXPECT_EQ(error.code(), EXDEV);
  }
  EXPECT_EQ(folderManifest(p.root / "away"), theirs);
  EXPECT_TRUE(fs::exists(p.work + "/docs/sub/b.txt"));
}

TEST(Publishing, AMergeThatFailsHalfWayIsRolledBack) {
  Publication p;
  for (const char* name : {"docs/1.txt", "docs/2.txt", "docs/3.txt", "docs/4.txt"}) p.staged(name);
  p.existing("docs/kept.txt");
  const std::string before = folderManifest(p.destination);
  const std::string stagedBefore = folderManifest(p.work);
  // Two of four entries move and the third write fails, so there is something to undo whatever the
  // order. Later coordinated writes fail as well, which means the rollback has to succeed without
  // them.
  FailingCoordination failing(2);
  try {
    p.publish(ArchiveCollisionPolicy::merge, "docs.zip", platform::FileAccessCoordinator(failing));
    FAIL() << "the failed move was not reported";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.code(), EIO);
  }
  EXPECT_EQ(folderManifest(p.destination), before);
  // Restoring the destination is half of it; the moved entries must also be back in staging.
  EXPECT_EQ(folderManifest(p.work), stagedBefore);
}

TEST(Publishing, AMergeThatCannotBeUndoneSaysSo) {
  Publication p;
  for (const char* name : {"docs/1.txt", "docs/2.txt"}) p.staged(name);
  p.existing("docs/kept.txt");
  FailingCoordination failing(1);
  // Whichever entry moved first, something now stands where it came from.
  std::vector<std::string> names;
  // The names are read in directory order, which is taken to be the order of the merge, so the
  // front one has left its place when the second write fails.
  for (const auto& entry : fs::directory_iterator(p.work + "/docs")) names.push_back(entry.path().filename());
  failing.plantBeforeFailing = p.work + "/docs/" + names.front();
  try {
    p.publish(ArchiveCollisionPolicy::merge, "docs.zip", platform::FileAccessCoordinator(failing));
    FAIL() << "the failed merge was not reported";
  } catch (const ArchiveServiceError& error) {
    // The caller gets a separate error in place of the original EIO, because the destination is
    // now left changed. The exit status is 0.
    EXPECT_EQ(error.kind(), ArchiveServiceError::Kind::engineFailure);
    EXPECT_EQ(error.exitStatus(), 0);
    EXPECT_TRUE(error.message().starts_with("Merge failed and could not be fully rolled back: ")) << error.message();
  }
  EXPECT_TRUE(fs::exists(p.destination + "/docs/" + names.front())) << "an undo replaced what stood in its way";
}

TEST(Publishing, ACancelledMergeIsRolledBack) {
  Publication p;
  for (const char* name : {"docs/1.txt", "docs/2.txt"}) p.staged(name);
  p.existing("docs/kept.txt");
  const std::string before = folderManifest(p.destination);
  std::stop_source stop;
  // Stop as soon as the first entry has moved.
  struct StopAfterFirstMove : platform::FileCoordination {
    std::stop_source* stop;
    std::exception_ptr coordinateWriting(const FileURL& url, platform::FileWritingOptions options,
                                         const Block& block) const override {
      // The write is done first and the stop requested afterwards, so one entry has really moved
      // when the cancellation is noticed.
      auto error = FileCoordination::coordinateWriting(url, options, block);
      stop->request_stop();
      return error;
    }
  } coordination;
  coordination.stop = &stop;
  // Calls the longer overload, the one that takes a stop token. Cancelling counts as a failure: it
  // throws and undoes the finished move.
  EXPECT_THROW(p.publish(platform::FileAccessCoordinator(coordination), p.request("docs.zip"),
                         ArchiveCollisionPolicy::merge, stop.get_token()),
               platform::CancellationError);
  EXPECT_EQ(folderManifest(p.destination), before);
}
