/*
 * Exercises picking a free file name and creating a file under it, using real temporary folders
 * for the writer. The resolver is tested on plain lists of names. The writer tests then cover name
 * checks, the folder listing, the write and the final move, and compare the folder's entries
 * afterwards to show what was left behind. Two test doubles, passed in through the writer's
 * constructor, stage a lost race and a folder that changed under coordination.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneActionKit/BlankOfficeDocuments.hpp"
#include "OrvaneActionKit/NewFileWriter.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::fileContents;
using orvane::testing::folderEntries;

using namespace orvane;
using platform::FileURL;
namespace fs = std::filesystem;

namespace {

FileURL folderURL(const std::string& path) { return FileURL::fileURL(path, true); }

// Plays another writer that takes the chosen name just before the move.
struct CompetingWriter : platform::FileOperations {
  // The temporary stream closes at the end of its statement, so "theirs" is on disk before the
  // real move runs and meets an occupied name. The writer has already chosen that name by then, so
  // the collision has to be caught by the move itself.
  void moveItem(const std::string& from, const std::string& to) const override {
    std::ofstream(to) << "theirs";
    FileOperations::moveItem(from, to);
  }
};

// Grants a different folder than the one asked for, as after a move.
struct RedirectingCoordination : platform::FileCoordination {
  std::string grantedFolder;
  // Ignores the requested URL and runs the block at once with grantedFolder, which must therefore
  // be set before the writer is used. The null exception pointer reports that coordination raised
  // no error.
  std::exception_ptr coordinateWriting(const FileURL&, platform::FileWritingOptions options,
                                       const Block& block) const override {
    EXPECT_EQ(options.rawValue, 4u) << "the for-merging option";
    block(FileURL::fileURL(grantedFolder, true));
    return nullptr;
  }
};

}  // namespace

TEST(NewFileNameResolver, TakesTheFirstFreeNameComparedAsTheFileSystemDoes) {
  struct Case {
    std::vector<std::string> existing;
    std::string extension;
    std::string expected;
  };
  // The bare name is tried first, then 2, 3 and so on; there is no 1. In the second row case is
  // ignored, so both the bare name and 2 are taken and 3 is the answer. In the third row a lone 3
  // blocks nothing that is tried before it. An empty extension still leaves the trailing dot, so
  // "Untitled" without a dot is a different name.
  const std::vector<Case> cases{
      {{}, "md", "Untitled.md"},
      {{"Untitled.md", "untitled 2.MD"}, "md", "Untitled 3.md"},
      {{"Untitled 3.md"}, "md", "Untitled.md"},
      {{".Untitled.md", "Untitled.txt", "Untitled.md.md"}, "md", "Untitled.md"},
      {{}, "", "Untitled."},
      {{"untitled."}, "", "Untitled 2."},
      {{"Untitled", "Untitled 1.md", "UNTITLED.MD"}, "md", "Untitled 2.md"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NewFileNameResolver::availableName("Untitled", c.extension, c.existing), c.expected) << c.expected;
  // Composed and decomposed spellings, and case beyond ASCII, name one file.
  EXPECT_EQ(NewFileNameResolver::availableName("Caf\xC3\xA9", "txt", {"CAFE\xCC\x81.TXT"}), "Caf\xC3\xA9 2.txt");
  // Both spellings are composed here and differ only in the case of the first letter, so this one
  // collides through case folding alone.
  EXPECT_EQ(NewFileNameResolver::availableName("\xC3\x89t\xC3\xA9", "txt", {"\xC3\xA9t\xC3\xA9.txt"}),
            "\xC3\x89t\xC3\xA9 2.txt");
}

TEST(NewFileWriter, CreatesEachFileUnderTheNextFreeNameWithItsContent) {
  const orvane::testing::TemporaryDirectory folder;
  const NewFileWriter writer;
  const NewFileTemplate text{"txt", "hello\n"};
  const NewFileTemplate word{"docx", BlankDOCX::data()};
  EXPECT_EQ(writer.create(folderURL(folder.path()), "Untitled", text).path, folder / "Untitled.txt");
  EXPECT_EQ(writer.create(folderURL(folder.path()), "Untitled", text).path, folder / "Untitled 2.txt");
  // The extension is part of the compared name, so the two text files do not push the document to
  // a number.
  EXPECT_EQ(writer.create(folderURL(folder.path()), "Untitled", word).path, folder / "Untitled.docx");
  EXPECT_EQ(fileContents(folder / "Untitled 2.txt"), "hello\n");
  EXPECT_EQ(fileContents(folder / "Untitled.docx"), BlankDOCX::data());
  EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"Untitled 2.txt", "Untitled.docx", "Untitled.txt"}));

  // A folder reached through a link is a folder all the same.
  fs::create_symlink(folder.path(), folder / "link");
  // The listing through the link sees the two text files, hence 3. The returned path keeps the
  // link's spelling instead of the folder it resolves to.
  EXPECT_EQ(writer.create(folderURL(folder / "link"), "Untitled", text).path, folder / "link/Untitled 3.txt");
}

TEST(NewFileWriter, RefusesNamesThatAreNotOneComponentBeforeTouchingTheFolder) {
  const orvane::testing::TemporaryDirectory folder;
  const NewFileWriter writer;
  const std::string longest(251, 'n');  // "nnn….txt" is exactly 255 bytes
  folder.write(longest + ".txt", "");
  // The name with a NUL is built with an explicit length, because a plain literal would stop at
  // the NUL and become the valid name "a". With ".txt" added, 252 letters make 256 bytes, one over
  // the limit. The 251-letter name fits but is taken, and its numbered form would need 251 + 2 + 4
  // = 257 bytes.
  const std::vector<std::pair<std::string, NewFileError::Kind>> refused{
      {"", NewFileError::Kind::invalidName},
      {".", NewFileError::Kind::invalidName},
      {"..", NewFileError::Kind::invalidName},
      {"../escape", NewFileError::Kind::invalidName},
      {"a/b", NewFileError::Kind::invalidName},
      {std::string("a\0b", 3), NewFileError::Kind::invalidName},
      {std::string(252, 'n'), NewFileError::Kind::nameTooLong},
      {longest, NewFileError::Kind::nameTooLong},  // taken, and "… 2.txt" is too long
  };
  for (const auto& [base, kind] : refused) {
    try {
      writer.create(folderURL(folder.path()), base, {"txt", "x"});
      ADD_FAILURE() << "accepted \"" << base << "\"";
    } catch (const NewFileError& error) {
      EXPECT_EQ(error.kind(), kind) << base;
    }
  }
  // The extension is checked as well as the base name, since a slash there would split the name
  // just the same.
  EXPECT_THROW(writer.create(folderURL(folder.path()), "Untitled", {"t/xt", "x"}), NewFileError);
  // Only the seeded file remains, so none of the refusals left anything in the folder.
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{longest + ".txt"});
  // At 254 bytes this name fits and is free, which shows that the length check does not refuse too
  // early.
  EXPECT_EQ(writer.create(folderURL(folder.path()), std::string(250, 'n'), {"txt", ""}).path,
            folder / (std::string(250, 'n') + ".txt"));
}

TEST(NewFileWriter, LeavesNoTemporaryFileAfterAFailure) {
  const orvane::testing::TemporaryDirectory folder;
  folder.write("keep", "x");

  // Missing folder: the listing error, nothing made.
  try {
    NewFileWriter().create(folderURL(folder / "missing"), "Untitled", {"txt", ""});
    ADD_FAILURE() << "created in a missing folder";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.code(), ENOENT);
  }

  // Write failure: a file size limit below the content's size.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. While it is
  // ignored, the write fails with EFBIG instead and the writer can report it.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the saved value can be restored without privileges. The
  // blank workbook has to be larger than these 1000 bytes for the write to fail.
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The code is kept and compared only after the limit and the handler are restored, because the
  // limit applies to every file this process writes. A value still at 0 means that no file error
  // was caught.
  int writeError = 0;
  try {
    NewFileWriter().create(folderURL(folder.path()), "Untitled", {"xlsx", BlankXLSX::data()});
  } catch (const platform::FileError& error) {
    writeError = error.code();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(writeError, EFBIG);
  // The partly written temporary file has to be gone as well as the final one.
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"keep"});

  // Lost race: the other writer's file stays whole, the error names it.
  const CompetingWriter competitor;
  try {
    NewFileWriter({}, competitor).create(folderURL(folder.path()), "Untitled", {"txt", "mine"});
    ADD_FAILURE() << "replaced the other writer's file";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.code(), EEXIST);
    // The error carries the name the user would have seen, not that of the temporary file.
    EXPECT_EQ(error.path(), folder / "Untitled.txt");
    EXPECT_NE(std::string(error.what()).find(folder / "Untitled.txt"), std::string::npos) << error.what();
  }
  EXPECT_EQ(fileContents(folder / "Untitled.txt"), "theirs");
  // There is no third entry, so the temporary file is removed even when it was complete and only
  // the move failed.
  EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"Untitled.txt", "keep"}));
}

TEST(NewFileWriter, WritesIntoTheFolderTheCoordinationGranted) {
  const orvane::testing::TemporaryDirectory root;
  fs::create_directories(root / "asked");
  fs::create_directories(root / "granted");
  // The name is occupied only in the granted folder. A writer that listed "asked" would settle on
  // "Untitled.md", so the 2 in the result proves that the listing, and not just the write, uses
  // the granted folder.
  root.write("granted/Untitled.md", "");
  RedirectingCoordination coordination;
  coordination.grantedFolder = root / "granted";
  const NewFileWriter writer{platform::FileAccessCoordinator(coordination)};
  EXPECT_EQ(writer.create(folderURL(root / "asked"), "Untitled", {"md", "# x"}).path, root / "granted/Untitled 2.md");
  EXPECT_TRUE(fs::is_empty(root / "asked"));
}
