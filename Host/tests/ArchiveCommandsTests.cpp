// The archive commands as a person runs them, with the real 7zz: the
// published path on standard output, the service's message and status 1 when
// the job fails, status 2 on misuse, 128 + N after signal N with nothing left
// behind, and what comes from a file's name never reaching a terminal raw.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvane::testing::runOrvane;
using orvane::testing::runProgram;

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
  for (const auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// The 7zz processes whose command line names `marker` (a test's own folder).
std::vector<pid_t> toolsWorkingOn(const std::string& marker) {
  std::vector<pid_t> found;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  while (const dirent* entry = ::readdir(proc.get())) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in("/proc/" + name + "/cmdline", std::ios::binary);
    std::string line;
    try {
      line.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
      continue;  // the process ended between the listing and the read
    }
    const std::string program = line.substr(0, line.find('\0'));
    if (program.ends_with("7zz") && line.find(marker) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

bool holdsStagingFolder(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".orvane-archive-")) return true;
  return false;
}

// `orvane ARGUMENTS` in the background, with the signals a shell sends set as
// they should arrive: `ignoring` ignored, the others at their default.
orvane::testing::ChildProcess startOrvane(const std::vector<std::string>& arguments, int ignoring = 0) {
  struct sigaction previous[3] {};
  const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; ++i) {
    struct sigaction disposition {};
    disposition.sa_handler = signals[i] == ignoring ? SIG_IGN : SIG_DFL;
    ::sigaction(signals[i], &disposition, &previous[i]);
  }
  orvane::testing::ChildProcess child(orvane::testing::orvaneExecutable(), arguments,
                                      orvane::testing::childEnvironment({}));
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &previous[i], nullptr);
  return child;
}

}  // namespace

TEST(CompressCommand, PrintsThePublishedArchiveAndTakesThePasswordFromStandardInput) {
  const orvane::testing::TemporaryDirectory temp;
  temp.write("docs/a.txt", "alpha");
  temp.write("docs/b.txt", "beta");
  fs::create_directories(temp / "out");

  const auto single = runOrvane({"compress", "docs", "--to", "out"}, {.directory = temp.path()});
  EXPECT_EQ(single.status, 0) << single.error;
  EXPECT_EQ(single.output, temp / "out/docs.zip\n");

  const auto several = runOrvane(
      {"compress", temp / "docs/a.txt", temp / "docs/b.txt", "--format", "7z", "--password-stdin"},
      {.input = "pass word\n"});
  EXPECT_EQ(several.status, 0) << several.error;
  EXPECT_EQ(several.output, temp / "docs/Archive.7z\n");
  // Only the password opens it.
  EXPECT_NE(runProgram({"7zz", "t", "-p", "--", temp / "docs/Archive.7z"}, {.captureError = true}).status, 0);
  EXPECT_EQ(runProgram({"7zz", "t", "-ppass word", "--", temp / "docs/Archive.7z"}, {.captureError = true}).status, 0);
  // A password the tool would cut short is refused before it runs.
  const auto withNUL =
      runOrvane({"compress", temp / "docs", "--password-stdin"}, {.input = std::string("pass\0word\n", 10)});
  EXPECT_EQ(withNUL.status, 1);
  EXPECT_NE(withNUL.error.find("The password cannot contain line breaks or NUL characters."), std::string::npos)
      << withNUL.error;
}

TEST(CompressCommand, FailsWithTheServicesMessageOrAsMisuse) {
  const orvane::testing::TemporaryDirectory temp;
  temp.write("one/a.txt", "a");
  temp.write("two/b.txt", "b");
  const auto apart = runOrvane({"compress", temp / "one/a.txt", temp / "two/b.txt"});
  EXPECT_EQ(apart.status, 1);
  EXPECT_NE(apart.error.find("All selected items must be in the same folder to compress them together."),
            std::string::npos)
      << apart.error;

  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"compress"}, {"compress", "--format", "rar", temp / "one"}, {"compress", "--to"}, {"compress", "--bogus", "x"}})
    EXPECT_EQ(runOrvane(arguments).status, 2) << arguments.back();
  EXPECT_EQ(runOrvane({"compress", "--password-stdin", temp / "one"}).status, 1) << "no password on standard input";
  EXPECT_EQ(runOrvane({"compress", "--help"}).status, 0);
}

TEST(CompressCommand, AFileTheToolCannotReadFailsTheJobNamingTheFile) {
  // Root reads everything: the job then runs as nobody.
  const orvane::testing::TemporaryDirectory temp;
  temp.write("docs/readable.txt", "yes");
  temp.write("docs/locked.txt", "no");
  fs::permissions(temp.path(), fs::perms::all);
  fs::permissions(temp / "docs", fs::perms::all);
  fs::permissions(temp / "docs/locked.txt", fs::perms::none);
  std::vector<std::string> command;
  if (::geteuid() == 0) command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  command.insert(command.end(), {orvane::testing::orvaneExecutable(), "compress", temp / "docs"});
  const auto outcome = runProgram(command, {.captureError = true});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.error.find(temp / "docs/locked.txt"), std::string::npos) << outcome.error;
  // Nothing was published, and no staging folder is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST(MergeZipsCommand, MergesThePartsIntoAFolderNamedAfterThem) {
  const orvane::testing::TemporaryDirectory temp;
  ASSERT_EQ(runProgram({"python3", "-c", R"(
import zipfile
for n in (1, 2):
    with zipfile.ZipFile('Photos-20240101T000000Z-00%d.zip' % n, 'w') as z:
        z.writestr('Photos/a.jpg', b'part %d' % n)
)"},
                       {.directory = temp.path()})
                .status,
            0);
  const auto merged =
      runOrvane({"merge-zips", temp / "Photos-20240101T000000Z-001.zip", temp / "Photos-20240101T000000Z-002.zip"});
  EXPECT_EQ(merged.status, 0) << merged.error;
  EXPECT_EQ(merged.output, temp / "Photos-20240101T000000Z\n");
  EXPECT_TRUE(fs::exists(temp / "Photos-20240101T000000Z/Photos/a 2.jpg"));

  // One part is misuse, as the help says; a tar named like a part is refused.
  EXPECT_EQ(runOrvane({"merge-zips", temp / "Photos-20240101T000000Z-001.zip"}).status, 2);
  ASSERT_EQ(runProgram({"tar", "-cf", temp / "Photos-20240101T000000Z-003.zip", "-C", temp.path(), "Photos-20240101T000000Z"})
                .status,
            0);
  const auto tar = runOrvane({"merge-zips", temp / "Photos-20240101T000000Z-001.zip",
                              temp / "Photos-20240101T000000Z-003.zip", "--name", "other"});
  EXPECT_EQ(tar.status, 1);
  EXPECT_NE(tar.error.find("\u201CPhotos-20240101T000000Z-003.zip\u201D is not a ZIP file."), std::string::npos)
      << tar.error;
  EXPECT_FALSE(fs::exists(temp / "other"));
  EXPECT_EQ(runOrvane({"merge-zips"}).status, 2);
  EXPECT_EQ(runOrvane({"merge-zips", "--help"}).status, 0);
}

TEST(ArchiveCommands, ASignalEndsTheJobWithTheShellsStatusAndLeavesNothingBehind) {
  // The tool waits for ever on a named pipe inside the folder it packs, and
  // shrugs off SIGTERM while it waits: only the command can end it.
  struct Case {
    int signal;
    int ignoredAtStart;  // sent first, and meant to change nothing
    int status;
  };
  const Case cases[] = {{SIGINT, 0, 130}, {SIGHUP, 0, 129}, {SIGTERM, SIGHUP, 143}, {SIGKILL, 0, 137}};
  struct Run {
    orvane::testing::TemporaryDirectory temp;
    std::optional<orvane::testing::ChildProcess> orvane;
  };
  std::vector<std::unique_ptr<Run>> runs;
  // All at once: a tool that ignores SIGTERM takes a few seconds to end.
  for (const Case& c : cases) {
    auto& run = *runs.emplace_back(std::make_unique<Run>());
    run.temp.write("docs/a.txt", "alpha");
    ASSERT_EQ(::mkfifo((run.temp / "docs/pipe").c_str(), 0600), 0);
    run.orvane.emplace(startOrvane({"compress", run.temp / "docs"}, c.ignoredAtStart));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    Run& run = *runs[i];
    const Case& c = cases[i];
    ASSERT_TRUE(eventually([&] { return !toolsWorkingOn(run.temp.path()).empty(); })) << c.signal;
    if (c.ignoredAtStart) {
      run.orvane->signal(c.ignoredAtStart);
      std::this_thread::sleep_for(200ms);
      EXPECT_FALSE(toolsWorkingOn(run.temp.path()).empty()) << "an ignored signal stopped the job";
    }
    run.orvane->signal(c.signal);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    Run& run = *runs[i];
    const Case& c = cases[i];
    EXPECT_EQ(run.orvane->wait(), c.status) << c.signal;
    EXPECT_TRUE(eventually([&] { return toolsWorkingOn(run.temp.path()).empty(); }, 10s)) << "the tool lives on";
    EXPECT_FALSE(fs::exists(run.temp / "docs.zip")) << c.signal;
    if (c.signal == SIGKILL) {
      // What a killed job left is reaped by the next job that stages there.
      EXPECT_TRUE(holdsStagingFolder(run.temp.path()));
      run.temp.write("other.txt", "x");
      EXPECT_EQ(runOrvane({"compress", run.temp / "other.txt"}).status, 0);
    }
    EXPECT_FALSE(holdsStagingFolder(run.temp.path())) << c.signal;
  }
}

TEST(ArchiveCommands, NamesReachATerminalEscapedAndAPipeAsTheyAre) {
  const orvane::testing::TemporaryDirectory temp;
  // An entry named to retitle and clear the terminal, and a part holding a
  // link so named that the tool refuses it.
  const std::string evil = "e\x1b]0;owned\x07\x1b[2J.txt";
  ASSERT_EQ(runProgram({"python3", "-c", R"(
import sys, zipfile
evil = sys.argv[1]
with zipfile.ZipFile('evil.zip', 'w') as z:
    z.writestr(evil, b'x')
for n, link in ((1, None), (2, evil)):
    with zipfile.ZipFile('part-%d.zip' % n, 'w') as z:
        z.writestr('f%d.txt' % n, b'x')
        if link:
            info = zipfile.ZipInfo(link); info.create_system = 3; info.external_attr = 0o120777 << 16
            z.writestr(info, '../../outside')
)", evil},
                       {.directory = temp.path()})
                .status,
            0);
  fs::create_directories(temp / "a");
  fs::create_directories(temp / "b");

  // In a pipe, the published path as it is, one record per path with -0.
  const auto piped = runOrvane({"extract", "--to", temp / "a", "-0", temp / "evil.zip"});
  EXPECT_EQ(piped.status, 0) << piped.error;
  EXPECT_EQ(piped.output, temp / "a/" + evil + std::string(1, '\0'));

  // On a terminal, escaped: the published path and the refused link alike.
  const std::string shown = orvane::testing::runOnTerminal(
      {orvane::testing::orvaneExecutable(), "extract", "--to", temp / "b", temp / "evil.zip"});
  EXPECT_NE(shown.find("e\\x1b]0;owned\\x07\\x1b[2J.txt"), std::string::npos) << shown;
  const std::string refused = orvane::testing::runOnTerminal(
      {orvane::testing::orvaneExecutable(), "merge-zips", temp / "part-1.zip", temp / "part-2.zip", "--name", "m"});
  EXPECT_NE(refused.find("e\\x1b]0;owned"), std::string::npos) << refused;
  for (const std::string& screen : {shown, refused}) EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
}

TEST(ArchiveCommands, SayWhatWentWrongInTheUsersWords) {
  const orvane::testing::TemporaryDirectory temp;
  temp.write("notes.txt", "just text\n");
  fs::create_directories(temp / "folder.zip");
  temp.write("src/a.txt", std::string(5000, 'a'));
  ASSERT_EQ(runProgram({"7zz", "a", "-bso0", temp / "whole.zip", temp / "src"}).status, 0);
  const std::string whole = orvane::testing::fileContents(temp / "whole.zip");
  temp.write("cut.zip", whole.substr(0, whole.size() / 2));
  fs::create_directories(temp / "home");
  // A copy of the command away from its tool.
  fs::create_directories(temp / "copy");
  fs::copy_file(orvane::testing::orvaneExecutable(), temp / "copy/orvane");

  struct Case {
    std::vector<std::string> command;
    std::string said;
    std::string input = "";
  };
  const Case cases[] = {
      {{"extract", temp / "notes.txt"}, "The file is not an archive, or not one that can be read."},
      {{"extract", temp / "folder.zip"}, "\u201Cfolder.zip\u201D is a folder, not an archive."},
      {{"extract", temp / "cut.zip"}, "The archive is damaged or incomplete (Unexpected end of archive)."},
      {{"extract", temp / "missing.zip"}, "The archive could not be found."},
      {{"extract", "--to", "downloads", temp / "whole.zip"}, "the Downloads folder " + temp / "home/Downloads" + " does not exist"},
      {{"compress", temp / "src", "--to", temp / "nowhere"}, "the folder \"" + temp / "nowhere" + "\" does not exist"},
      {{"compress", temp / "src", "--password-stdin"}, "the password on standard input is longer than 64 KiB",
       std::string(70'000, 'p') + "\n"},
  };
  for (const Case& c : cases) {
    const auto outcome = runOrvane(c.command, {.input = c.input,
                                               .environment = orvane::testing::childEnvironment({"HOME=" + temp / "home"})});
    EXPECT_EQ(outcome.status, 1) << c.said;
    EXPECT_NE(outcome.error.find(c.said), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.find(".orvane-archive-"), std::string::npos) << outcome.error;
  }
  const auto away = runProgram({temp / "copy/orvane", "compress", temp / "src"}, {.captureError = true});
  EXPECT_EQ(away.status, 1);
  EXPECT_NE(away.error.find("(looked for " + temp / "copy/7zz" + ")"), std::string::npos) << away.error;
}
