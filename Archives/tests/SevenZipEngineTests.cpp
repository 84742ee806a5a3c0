// The engine's reading of the tool, with a runner that plays the tool's part.
#include <gtest/gtest.h>

#include <cmath>

#include "ArchiveTestSupport.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Platform/Process/Task.hpp"
#include "Platform/System/Log.hpp"

using namespace orvane;
using platform::FileURL;
using platform::ProcessRunResult;
using Lines = std::vector<std::string>;

namespace {

// Replays scripted output lines and returns a scripted result; records what
// it was asked to run.
class ScriptedRunner : public platform::ProcessRunning {
 public:
  Lines lines;
  ProcessRunResult result;
  bool cancel = false;

  // The recording fields are mutable because run() is const in the interface it overrides.
  mutable int runs = 0;
  mutable std::string executable;
  mutable Lines arguments;
  mutable std::optional<std::string> directory;
  mutable std::optional<std::string> input;
  // Lines handed to the engine's handler, including one it refuses, so a test can tell exactly
  // where reading stopped.
  mutable std::size_t delivered = 0;

  ProcessRunResult run(const std::string& executablePath, const std::vector<std::string>& argumentList,
                       const platform::WorkingFolder& currentDirectory, const std::optional<std::string>& standardInput,
                       const platform::OutputLineHandler& onOutputLine, std::stop_token) const override {
    ++runs;
    executable = executablePath;
    arguments = argumentList;
    directory = currentDirectory.path;
    input = standardInput;
    // Thrown only after the call is recorded, so a cancelled run still counts in runs and leaves
    // its arguments to look at.
    if (cancel) throw platform::CancellationError();
    // A copy, so that stopping early does not alter the script.
    ProcessRunResult outcome = result;
    for (const auto& line : lines) {
      ++delivered;
      if (!onOutputLine(line)) {
        // A refusal by the handler looks like a tool that was terminated: the flag is set and the
        // scripted status gives way to 15, the number of SIGTERM.
        outcome.stoppedByOutputHandler = true;
        outcome.terminationStatus = 15;
        break;
      }
    }
    return outcome;
  }
};

struct Engine {
  // Declared before the engine because members are initialized in this order and the engine takes
  // the pointer. Sharing it lets a test script the run beforehand and read the recording
  // afterwards.
  std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
  SevenZipEngine engine{{FileURL::fileURL("/opt/tool/7zz"), "26.02"}, runner};
};

// Nothing reads this path, since the runner is scripted. Its parent, /w, is what the tests expect
// as the working folder of an inspection.
const FileURL archive = FileURL::fileURL("/w/a.zip");

}  // namespace

TEST(SevenZipEngine, TalliesAListing) {
  // Each "Path = " line is one entry, the sizes add up (10 + 5 = 15), and a single encrypted entry
  // marks the whole archive. In the next listing "Path =x" lacks the space after the sign and is
  // no entry, while "+4" is a valid size, which leaves one entry and 4 bytes.
  EXPECT_EQ(SevenZipEngine::parseInspection({"Path = a", "Size = 10", "Path = b", "Size = 5", "Encrypted = +"}),
            (ArchiveInspection{2, 15, true}));
  // A size that is negative, zero or followed by text counts for nothing.
  EXPECT_EQ(SevenZipEngine::parseInspection({"Path = a", "Size = -3", "Size = 7 B", "Size = 0", "Size = +4",
                                             "Encrypted = -", "Path =x"}),
            (ArchiveInspection{1, 4, false}));
  // The sum stops at the largest value instead of overflowing into a negative total.
  EXPECT_EQ(SevenZipEngine::parseInspection({"Size = 9223372036854775807", "Size = 9"}).totalUncompressedBytes,
            INT64_MAX);
}

TEST(SevenZipEngine, ReadsProgressFromThePercentage) {
  // The figure is the run of digits right before the first percent sign, so "12.5%" reads as 5 and
  // gives 0.05. In "abc% 5%" the first sign has no digits before it and the later one is not
  // tried. Anything above 100 becomes 1.0, even a number of several hundred digits.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"45% 3 - photos/a.jpg", 0.45}, {"100%", 1.0},     {"12.5%", 0.05}, {"250%", 1.0},
      {"0%", 0.0},                    {"no figure", {}}, {"%", {}},       {"abc% 5%", {}},
      {"  7% 10%", 0.07},             {"99999999999999999999999999999999999999999999999999999999999999999999999999999999"
                                       "99999999999999999999999999999999999999999999999999999999999999999999999999999999"
                                       "99999999999999999999999999999999999999999999999999999999999999999999999999999999"
                                       "99999999999999999999999999999999999999999999999999999999999999999999999999999%",
                                       1.0},
  };
  for (const auto& [line, fraction] : cases) EXPECT_EQ(SevenZipEngine::parseProgress(line), fraction) << line;
}

TEST(SevenZipEngine, MapsTheToolsLastWordsToOneError) {
  using E = ArchiveServiceError;
  struct Case {
    ProcessRunResult result;
    Lines output;
    // Whether the caller supplied a password; the same message from the tool means a wrong
    // password if so and a missing one if not.
    bool password;
    E expected;
  };
  // The message may come from standard error or from the output lines, and phrases match whatever
  // their case, as the disk space row shows. An ERROR line is preferred to a neutral one such as
  // "Scanning", text that is not recognized leaves the detail empty, and the exit status is kept
  // in each engineFailure.
  const Case cases[] = {
      {{2, "ERROR: Wrong password : a.txt\n", false}, {}, true, E::wrongPassword()},
      {{2, "ERROR: Wrong password : a.txt\n", false}, {}, false, E::passwordRequired()},
      {{2, "", false}, {"ERROR: a.7z : Cannot open encrypted archive. Wrong password?"}, false, E::passwordRequired()},
      {{2, "There Is No Space On Disk\n", false}, {}, false, E::insufficientDiskSpace(0, 0)},
      {{1, "", false}, {"Scanning", "ERROR: cannot open file"}, false, E::engineFailure(1, "ERROR: cannot open file")},
      {{7, "Command Line Error:\nbad switch", false}, {}, false, E::engineFailure(7, "Command Line Error:")},
      {{7, "nothing to see", false}, {}, false, E::engineFailure(7, "")},
      // A truncated archive can fail without a word.
      {{2, "", false}, {}, false, E::engineFailure(2, "")},
      // Asking for the password is not a password failure.
      {{2, "\nERRORS:\nUnexpected end of archive\n", false}, {"Enter password (will not be echoed):"}, true,
       E::engineFailure(2, "The archive is damaged or incomplete (Unexpected end of archive).")},
      // The tool's own phrases, in the user's words, without the tool's
      // working folder or error numbers.
      {{2, "ERROR: notes.txt : Cannot open the file as archive\n", false}, {}, false,
       E::engineFailure(2, "The file is not an archive, or not one that can be read.")},
      {{2, "ERROR: a.zip : Can not open the file as [zip] archive\n", false}, {}, false,
       E::engineFailure(2, "The file is not an archive, or not one that can be read.")},
      {{2, "ERROR: CRC Failed : big.bin\n", false}, {}, false,
       E::engineFailure(2, "The archive is damaged or incomplete (CRC Failed).")},
      {{2, "ERROR: Unsupported Method : a.bin\n", false}, {}, false,
       E::engineFailure(2, "The archive uses a compression method that cannot be unpacked.")},
      {{7, "\n\nCommand Line Error:\nCannot find archive\n", false}, {}, false,
       E::engineFailure(7, "The archive could not be found.")},
      {{2, "ERROR: Cannot open output file : errno=36 : File name too long : ./docs/nnnn\n", false}, {}, false,
       E::engineFailure(2, "An item could not be written (docs/nnnn: File name too long).")},
      // A link the tool refused outranks the write it made fail.
      {{2,
        "ERROR: Cannot open output file : errno=20 : Not a directory : ./d/pwned.txt\n"
        "ERROR: Dangerous link path was ignored : sub/d : ..\n",
        false},
       {},
       false,
       E::unsafeArchiveContent("link \"d\" points outside the extracted folder")},
      // Warnings alone: the file the tool could not read is named from its list.
      {{1,
        "\nWARNING: errno=13 : Permission denied\n/d/locked.txt\n\n\nWARNINGS for files:\n\n"
        "/d/locked.txt : errno=13 : Permission denied\n----------------\nWARNING: Cannot open 1 file\n",
        false},
       {},
       false,
       E::engineFailure(1, "WARNING: /d/locked.txt : Permission denied")},
      {{1, "Scan WARNINGS for files and folders:\n\n/d/gone : errno=2 : No such file or directory\n", false},
       {},
       false,
       E::engineFailure(1, "WARNING: /d/gone : No such file or directory")},
      // Whatever looks like a password switch is hidden, and spaces close up.
      {{2, "ERROR:  bad   -psecret  switch\n", false}, {}, false, E::engineFailure(2, "ERROR: bad -p\u2022\u2022\u2022 switch")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SevenZipEngine::mapFailure(c.result, c.output, c.password), c.expected) << c.result.standardError;
  // With no detail to show, the description falls back to the exit code.
  EXPECT_EQ(SevenZipEngine::mapFailure({7, "", false}).errorDescription(), "The archive tool failed (exit code 7).");
}

TEST(SevenZipEngine, InspectionOfAnEncryptedListingWithoutAPasswordNeedsOne) {
  Engine without;
  without.runner->result = {2, "ERROR: Wrong password : a.txt\n", false};
  // Without a password this failure is an answer, not an error: the result says encrypted, with no
  // entries counted, so the caller knows to ask for one.
  EXPECT_EQ(without.engine.inspect(archive, std::nullopt), (ArchiveInspection{0, 0, true}));
  EXPECT_EQ(without.runner->directory, "/w");
  EXPECT_EQ(without.runner->executable, "/opt/tool/7zz");
  EXPECT_EQ(without.runner->input, std::nullopt);

  Engine with;
  with.runner->result = {2, "ERROR: Wrong password : a.txt\n", false};
  // The same output after a password was given has to throw, or a mistyped password would look
  // like an archive still waiting for one.
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { with.engine.inspect(archive, "pw"); }), ArchiveServiceError::wrongPassword());
  // A failure that says nothing about passwords is not taken for encryption, even when none was
  // given.
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] {
              Engine e;
              e.runner->result = {2, "", false};
              e.engine.inspect(archive, std::nullopt);
            }),
            ArchiveServiceError::engineFailure(2, ""));
}

TEST(SevenZipEngine, InspectionStopsAtItsLimitsWhateverTheExitStatus) {
  Engine many;
  // Ten lines more than the limit, so that the delivered count of 500001 shows the run was stopped
  // at the first entry too many rather than read to its end.
  many.runner->lines.assign(SevenZipEngine::maximumEntries + 10, "Path = x");
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { many.engine.inspect(archive, std::nullopt); }), ArchiveServiceError::tooManyEntries(500001));
  EXPECT_EQ(many.runner->delivered, 500001u);

  // The limit itself is allowed: 500000 entries pass.
  Engine exactly;
  exactly.runner->lines.assign(SevenZipEngine::maximumEntries, "Path = x");
  EXPECT_EQ(exactly.engine.inspect(archive, std::nullopt).entryCount, 500000);

  // 64 MiB counts each line's bytes plus one for its break.
  Engine wordy;
  // Each line is 1 MiB with its break, so 64 of them reach the limit exactly and are accepted. The
  // "y" that follows adds two bytes and is the 65th line delivered, the one refused.
  wordy.runner->lines.assign(64, std::string(1024 * 1024 - 1, 'x'));
  wordy.runner->lines.push_back("y");
  // The runner replaces this status with 15 once the handler stops it. Both are failures, and the
  // limit must be reported ahead of either.
  wordy.runner->result = {2, "", false};
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { wordy.engine.inspect(archive, std::nullopt); }), ArchiveServiceError::archiveMetadataTooLarge());
  EXPECT_EQ(wordy.runner->delivered, 65u);
}

TEST(SevenZipEngine, APasswordGoesOnlyToStandardInputTwice) {
  // Created before the run, so that the command line logged at its start is captured.
  platform::LogCapture log;
  Engine engine;
  // The prompt holds no percentage, so only the two lines after it reach the progress callback.
  engine.runner->lines = {"Enter password (will not be echoed):", "50%", "100%"};
  std::vector<double> progress;
  engine.engine.extract(archive, FileURL::fileURL("/w/stage", true), "s3cret pass",
                        [&](double fraction) { progress.push_back(fraction); });
  // One line for each time the tool may ask, as it does when it wants a new password confirmed.
  // Extraction is sent both lines as well.
  EXPECT_EQ(engine.runner->input, "s3cret pass\ns3cret pass\n");
  EXPECT_EQ(engine.runner->directory, "/w/stage");
  EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
  for (const auto& argument : engine.runner->arguments) EXPECT_EQ(argument.find("s3cret"), std::string::npos);
  // The logged command has no "-p" at all, which is what makes the tool read the password from its
  // input.
  EXPECT_TRUE(log.contains("7zz run: x -y -aou -bso0 -bsp1 -o/w/stage -spd -- /w/a.zip"));
  EXPECT_FALSE(log.contains("s3cret"));
}

TEST(SevenZipEngine, RefusesAPasswordTheToolWouldCutShort) {
  // The tool reads the password as one line, so a break inside it would end it early. The explicit
  // length of 3 keeps the NUL and the "b", which a plain literal would lose.
  for (const std::string& password : Lines{"first\nsecond", "a\rb", std::string("a\0b", 3)}) {
    Engine engine;
    const auto error = orvane::testing::thrownArchiveError([&] { engine.engine.inspect(archive, password); });
    EXPECT_EQ(error.kind(), ArchiveServiceError::Kind::engineFailure);
    EXPECT_EQ(error.errorDescription(), SevenZipEngine::passwordWithLineBreakText);
    // The refusal comes before any process is started.
    EXPECT_EQ(engine.runner->runs, 0);
  }
}

TEST(SevenZipEngine, FailuresOfTheRunReachTheCaller) {
  platform::LogCapture log;
  Engine cancelled;
  cancelled.runner->cancel = true;
  // The runner's CancellationError must arrive as the archive service's own cancelled error, so
  // callers handle one error type. The empty progress callback must be accepted too.
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] { cancelled.engine.extract(archive, FileURL::fileURL("/s", true), std::nullopt, {}); }),
            ArchiveServiceError::cancelled());

  Engine failing;
  // "-pa.txt" is only a name here, but it looks like a password switch and is masked in both the
  // error and the log.
  failing.runner->result = {2, "ERROR: Something odd : -pa.txt", false};
  EXPECT_EQ(orvane::testing::thrownArchiveError([&] {
              // Names are resolved against the source folder before they reach the command line:
              // "../b" in /w/in becomes /w/b, and "./c" becomes /w/in/c.
              failing.engine.compress({"a", "../b", "./c"}, FileURL::fileURL("/w/in", true),
                                      FileURL::fileURL("/w/stage/out.7z"), ArchiveCreationFormat::sevenZip,
                                      std::nullopt, {});
            }),
            ArchiveServiceError::engineFailure(2, "ERROR: Something odd : -p\u2022\u2022\u2022"));
  // Compression runs in the folder of the new archive, not in that of the sources.
  EXPECT_EQ(failing.runner->directory, "/w/stage");
  // The last four arguments are the archive and then the three sources in the order given; the
  // switches before them are checked in the adapter's tests.
  const Lines tail(failing.runner->arguments.end() - 4, failing.runner->arguments.end());
  EXPECT_EQ(tail, (Lines{"/w/stage/out.7z", "/w/in/a", "/w/b", "/w/in/c"}));
  EXPECT_TRUE(log.contains("7zz exit 2 stderr: ERROR: Something odd : -p\u2022\u2022\u2022"));

  // Where the adapter's detect returns an empty optional, the engine's throws.
  EXPECT_THROW(SevenZipEngine::detect({}, std::nullopt), ArchiveServiceError);
}
