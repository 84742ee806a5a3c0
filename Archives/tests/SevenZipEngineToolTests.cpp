// The engine against the real 7zz.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "ArchiveTestSupport.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Platform/System/Log.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using platform::FileURL;
namespace fs = std::filesystem;

namespace {

// The tool as the product finds it: beside the running executable.
const SevenZipEngine& engine() {
  static const SevenZipEngine tool =
      SevenZipEngine::detect({}, FileURL::fileURL(orvane::testing::selfExecutable(), false));
  return tool;
}

FileURL file(const std::string& path) { return FileURL::fileURL(path, false); }
FileURL folder(const std::string& path) { return FileURL::fileURL(path, true); }

// Every name below `root`, relative, with each file's contents.
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      found[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      found[relative] = "<dir>";
    }
  }
  return found;
}

// A source folder with a file and a folder holding another.
struct Sources {
  orvane::testing::TemporaryDirectory dir;
  Sources() {
    dir.write("in/a.txt", "alpha\n");
    dir.write("in/docs/b.txt", std::string(50, 'b'));
    fs::create_directory(dir / "stage");
  }
  // Packs a.txt and docs into stage/<name>.
  FileURL pack(const std::string& name, ArchiveCreationFormat format, const std::optional<std::string>& password,
               std::vector<double>* progress = nullptr) {
    const FileURL archive = file(dir / ("stage/" + name));
    engine().compress({"a.txt", "docs"}, folder(dir / "in"), archive, format, password,
                      [&](double fraction) {
                        if (progress) progress->push_back(fraction);
                      });
    return archive;
  }
};

}  // namespace

TEST(SevenZipEngineWithTheTool, PacksListsAndUnpacksEachFormatWithAndWithoutAPassword) {
  struct Case {
    ArchiveCreationFormat format;
    std::optional<std::string> password;
  };
  const Case cases[] = {{ArchiveCreationFormat::zip, std::nullopt},
                        {ArchiveCreationFormat::zip, "pass word"},
                        {ArchiveCreationFormat::sevenZip, std::nullopt},
                        {ArchiveCreationFormat::sevenZip, "p\u00E4ss word"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.format)) + (c.password ? " with password" : ""));
    Sources sources;
    std::vector<double> packing;
    const FileURL archive = sources.pack("out." + std::string(fileExtension(c.format)), c.format, c.password, &packing);
    ASSERT_FALSE(packing.empty());
    for (double fraction : packing) EXPECT_TRUE(fraction >= 0 && fraction <= 1) << fraction;

    const bool encrypted = c.password.has_value();
    EXPECT_EQ(engine().inspect(archive, c.password), (ArchiveInspection{3, 56, encrypted}));
    if (encrypted && c.format == ArchiveCreationFormat::sevenZip) {
      // Encrypted names: nothing can be listed without the password.
      EXPECT_EQ(engine().inspect(archive, std::nullopt), (ArchiveInspection{0, 0, true}));
    } else if (encrypted) {
      EXPECT_EQ(engine().inspect(archive, std::nullopt), (ArchiveInspection{3, 56, true}));
    }

    const std::string out = sources.dir / "out";
    fs::create_directory(out);
    std::vector<double> unpacking;
    engine().extract(archive, folder(out), c.password, [&](double fraction) { unpacking.push_back(fraction); });
    EXPECT_EQ(tree(out), tree(sources.dir / "in"));
    for (double fraction : unpacking) EXPECT_TRUE(fraction >= 0 && fraction <= 1) << fraction;
  }
}

TEST(SevenZipEngineWithTheTool, EachFailureBecomesItsError) {
  Sources sources;
  const FileURL zip = sources.pack("secret.zip", ArchiveCreationFormat::zip, "right");
  const FileURL sevenZip = sources.pack("secret.7z", ArchiveCreationFormat::sevenZip, "right");
  const FileURL plain = sources.pack("plain.zip", ArchiveCreationFormat::zip, std::nullopt);
  const std::string bytes = tree(sources.dir / "stage").at("plain.zip");
  const FileURL truncated = file(sources.dir.write("truncated.zip", bytes.substr(0, 200)));
  const FileURL notArchive = file(sources.dir.write("notes.zip", "just some text\n"));
  const FileURL missing = file(sources.dir / "missing.zip");
  const FileURL out = folder(sources.dir / "out");
  fs::create_directory(out.path);
  using E = ArchiveServiceError;

  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().extract(zip, out, "wrong", {}); }), E::wrongPassword());
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().extract(zip, out, std::nullopt, {}); }), E::passwordRequired());
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().inspect(sevenZip, "wrong"); }), E::wrongPassword());
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().extract(sevenZip, out, std::nullopt, {}); }), E::passwordRequired());
  // A ZIP cut short, a file that is no archive, a folder or nothing at all:
  // each is said in the user's words.
  const E damaged = E::engineFailure(2, "The archive is damaged or incomplete (Unexpected end of archive).");
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().inspect(truncated, std::nullopt); }), damaged);
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().extract(truncated, out, std::nullopt, {}); }), damaged);
  // An empty password is a password, and a plain archive does not ask for one.
  const FileURL fresh = folder(sources.dir / "fresh");
  fs::create_directory(fresh.path);
  engine().extract(plain, fresh, "", {});
  EXPECT_EQ(tree(fresh.path), tree(sources.dir / "in"));
  // The tool cannot put other than ASCII characters in a ZIP password.
  const auto nonASCII = orvane::testing::thrownArchiveError([&] { sources.pack("accent.zip", ArchiveCreationFormat::zip, "p\u00E4ss"); });
  EXPECT_EQ(nonASCII.errorDescription(), SevenZipEngine::nonASCIIZIPPasswordText);
  EXPECT_FALSE(fs::exists(sources.dir / "stage/accent.zip"));
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().inspect(notArchive, std::nullopt); }),
            E::engineFailure(2, "The file is not an archive, or not one that can be read."));
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().inspect(missing, std::nullopt); }),
            E::engineFailure(2, "The archive could not be found."));
  fs::create_directory(sources.dir / "folder.zip");
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().inspect(file(sources.dir / "folder.zip"), std::nullopt); }),
            E::engineFailure(7, "\u201Cfolder.zip\u201D is a folder, not an archive."));
  const auto unreadable = orvane::testing::thrownArchiveError([&] {
    engine().compress({"no-such-item"}, folder(sources.dir / "in"), file(sources.dir / "stage/x.zip"),
                      ArchiveCreationFormat::zip, std::nullopt, {});
  });
  // Warnings only (status 1) fail the job too, naming the file.
  EXPECT_EQ(unreadable, E::engineFailure(1, "WARNING: " + (sources.dir / "in/no-such-item") + " : No such file or directory"));
}

TEST(SevenZipEngineWithTheTool, NamesAreTakenLiterally) {
  orvane::testing::TemporaryDirectory dir;
  const std::vector<std::string> names{"x*.txt", "photo?.jpg", "-dash.txt", "with  space.txt", "new\nline.txt",
                                       "bad\xff.txt"};
  for (const auto& name : names) dir.write("in/" + name, name);
  // What a wildcard would also have picked up.
  for (const std::string decoy : {"xa.txt", "photo1.jpg", "x.txt"}) dir.write("in/" + decoy, "decoy");
  fs::create_directory(dir / "stage");
  dir.write("stage/out1.7z", "not this one");

  const FileURL archive = file(dir / "stage/out*.7z");
  engine().compress(names, folder(dir / "in"), archive, ArchiveCreationFormat::sevenZip, std::nullopt, {});
  EXPECT_EQ(engine().inspect(archive, std::nullopt).entryCount, 6);
  fs::create_directory(dir / "out");
  engine().extract(archive, folder(dir / "out"), std::nullopt, {});
  std::set<std::string> extracted;
  for (const auto& [name, contents] : tree(dir / "out")) {
    extracted.insert(name);
    EXPECT_EQ(contents, name);
  }
  EXPECT_EQ(extracted, std::set<std::string>(names.begin(), names.end()));
}

TEST(SevenZipEngineWithTheTool, APasswordNeverStandsInTheToolsCommandLineOrALog) {
  platform::LogCapture log;
  Sources sources;
  const std::string password = "unguessable-7f3a";
  // The tool waits on opening a named pipe, long enough to read its command line.
  const std::string pending = sources.dir / "pending-marker.7z";
  ASSERT_EQ(::mkfifo(pending.c_str(), 0600), 0);
  std::stop_source stop;
  std::atomic<bool> finished = false;
  std::jthread inspection([&] {
    try {
      engine().inspect(file(pending), password, stop.get_token());
    } catch (const ArchiveServiceError&) {
      // A pipe is no archive; only the command line matters here.
    }
    finished = true;
  });
  std::string commandLine;
  for (int attempt = 0; attempt < 1000 && commandLine.empty(); ++attempt) {
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = ::readdir(proc)) {
      std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline", std::ios::binary);
      const std::string line{std::istreambuf_iterator<char>(in), {}};
      if (line.find("pending-marker") != std::string::npos && line.find("7zz") != std::string::npos) commandLine = line;
    }
    ::closedir(proc);
    if (commandLine.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Opening the other end lets the tool's open return; writing nothing spares
  // us a SIGPIPE from a tool that already gave up. The tool may open the pipe
  // again, so the other end is offered until the run is over; a run that
  // never ends is cancelled rather than left hanging the test.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !finished && std::chrono::steady_clock::now() < deadline;) {
    const int writer = ::open(pending.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop.request_stop();
  inspection.join();
  EXPECT_NE(commandLine.find("-spd"), std::string::npos);
  EXPECT_EQ(commandLine.find(password), std::string::npos);

  // Nor in the log or an error, however the run goes.
  const FileURL archive = sources.pack("secret.7z", ArchiveCreationFormat::sevenZip, password);
  const FileURL out = folder(sources.dir / "out");
  fs::create_directory(out.path);
  engine().extract(archive, out, password, {});
  const auto wrong = orvane::testing::thrownArchiveError([&] { engine().extract(archive, out, "not-" + password, {}); });
  EXPECT_EQ(std::string(wrong.what()).find(password), std::string::npos);
  EXPECT_TRUE(log.contains("7zz run: x "));
  EXPECT_FALSE(log.contains(password));
}

TEST(SevenZipEngineWithTheTool, CancellationEndsTheTool) {
  Sources sources;
  const FileURL archive = sources.pack("plain.zip", ArchiveCreationFormat::zip, std::nullopt);
  std::stop_source stop;
  const FileURL out = folder(sources.dir / "out");
  fs::create_directory(out.path);
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().extract(archive, out, std::nullopt, [&](double) { stop.request_stop(); },
                                           stop.get_token()); }),
            ArchiveServiceError::cancelled());
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { engine().inspect(archive, std::nullopt, stop.get_token()); }), ArchiveServiceError::cancelled());
}
