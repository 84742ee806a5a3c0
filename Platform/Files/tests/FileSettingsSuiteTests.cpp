/*
 * Checks a settings store that keeps typed values in a JSON file under a given folder. Several
 * suites opened on one folder share nothing but that file and the lock beside it, so the tests use
 * a second suite to see what was really stored. A write takes the lock, starts from the file's
 * present contents and replaces the file. set returns no result; a failure shows afterwards in
 * synchronize and lastError. Most tests spoil one of these steps and check that the file stays as
 * it was.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include "Platform/Files/FileOperations.hpp"
#include "Platform/Files/FileSettingsSuite.hpp"
#include "Platform/Files/LockFile.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::fileContents;

using namespace orvane::platform;
using orvane::testing::TemporaryDirectory;

TEST(FileSettingsSuite, TypedValuesSurviveTheFile) {
  TemporaryDirectory dir;
  // Types that JSON would blur must come back exact, such as 2.0 against 2 and bytes against text.
  // "$data" marks encoded bytes in the file, so a caller's own dictionary with that key has to
  // stay a dictionary.
  const PropertyValue values[] = {
      PropertyValue(true),
      PropertyValue(std::int64_t{-7}),
      PropertyValue(2.0),  // stays a double, not an integer
      PropertyValue("text"),
      PropertyValue(Bytes{0, 1, 2, 255}),
      PropertyValue(std::vector<std::string>{"a", "b"}),
      PropertyValue(PropertyDictionary{{"k", PropertyValue(1)}, {"nested", PropertyValue(PropertyArray{})}}),
      PropertyValue(PropertyDictionary{{"$data", PropertyValue("not data")}}),
      PropertyValue(PropertyDictionary{{"$dictionary", PropertyValue(Bytes{9})}}),
  };
  {
    // The writer is gone before the reader is made, so the values can only come from the file.
    FileSettingsSuite writer(dir.path(), "suite");
    for (std::size_t i = 0; i < std::size(values); ++i) writer.set("key" + std::to_string(i), values[i]);
  }
  FileSettingsSuite reader(dir.path(), "suite");
  EXPECT_EQ(reader.path(), dir / "Library/Preferences/suite.json");
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(reader.object("key" + std::to_string(i)), values[i]) << i;
}

TEST(FileSettingsSuite, ReadersSeeChangesOnSynchronizeAndWritersKeepEachOthersKeys) {
  TemporaryDirectory dir;
  FileSettingsSuite first(dir.path(), "suite");
  FileSettingsSuite second(dir.path(), "suite");
  first.set("a", 1);
  EXPECT_EQ(second.object("a"), std::nullopt);  // not before synchronize
  // This suite has not yet seen "a". Writing out only what it holds in memory would erase the
  // other suite's key.
  second.set("b", 2);                           // a write starts from the file, so "a" survives
  EXPECT_TRUE(first.synchronize());
  EXPECT_EQ(first.integer("a"), 1);
  EXPECT_EQ(first.integer("b"), 2);
  first.remove("a");
  EXPECT_TRUE(second.synchronize());
  // The removal by the first suite reaches the second, which had "a" in memory until it
  // synchronized.
  EXPECT_EQ(second.keys(), std::vector<std::string>{"b"});
}

// Each case puts something unusable where the file was and then tries to set a key. The write must
// fail, name the path and the reason, and leave what it found untouched.
TEST(FileSettingsSuite, AWriteNeverReplacesAFileItCouldNotReadInFull) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> spoil;
    const char* reason;
  };
  const auto contents = [](std::string text) { return [text](const std::string& path) { std::ofstream(path) << text; }; };
  const Case cases[] = {
      {"a syntax error from a hand edit", contents(R"({"remoteConnectionsV1": 1,})"), "not valid JSON"},
      {"not an object", contents("[1]"), "not a JSON object"},
      {"a null value", contents(R"({"keep": 1, "gone": null})"), "null"},
      {"data that is not base64", contents(R"({"keep": 1, "blob": {"$data": "!!"}})"), "not base64"},
      {"larger than a reader accepts",
       [](const std::string& path) {
         // The filler alone is as long as the limit, and the ten characters around it take the
         // file over.
         std::ofstream(path) << "{\"big\":\"" << std::string(FileSettingsSuite::maximumFileSize, 'x') << "\"}";
       },
       "larger than 16 MiB"},
      {"a folder in its place", [](const std::string& path) { std::filesystem::create_directory(path); },
       "not a regular file"},
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    FileSettingsSuite suite(dir.path(), "suite");
    // Makes the folder and leaves "keep" in the suite's memory, so the suite has something it
    // could wrongly write over the spoiled file.
    suite.set("keep", 1);
    // The old file has to go first, since create_directory cannot put a folder where a file
    // stands.
    std::filesystem::remove(suite.path());
    c.spoil(suite.path());
    // A folder has no contents to compare, so it counts as empty text both before and after.
    const auto before = std::filesystem::is_regular_file(suite.path()) ? fileContents(suite.path()) : "";

    suite.set("b", true);
    EXPECT_FALSE(suite.synchronize()) << c.name;
    const auto error = suite.lastError().value_or("");
    EXPECT_NE(error.find(suite.path()), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(std::filesystem::is_regular_file(suite.path()) ? fileContents(suite.path()) : "", before) << c.name;
    // A reader that cannot make sense of the file says so, rather than
    // seeming empty.
    FileSettingsSuite fresh(dir.path(), "suite");
    // In these two cases the JSON itself is sound and only one value in it is bad. The views
    // compare the text, where plain char pointers would compare addresses.
    if (std::string_view(c.reason) == "null" || std::string_view(c.reason) == "not base64") {
      EXPECT_EQ(fresh.integer("keep"), 1) << c.name;  // the rest of the file stays readable
    } else {
      EXPECT_TRUE(fresh.keys().empty()) << c.name;
      EXPECT_TRUE(fresh.lastError().has_value()) << c.name;
    }
  }
}

// JSON has no infinity or NaN, and its strings must be UTF-8, which a lone \xE9 byte at the end is
// not. The refusal has to reach keys, values and anything nested in them, and also a value that
// would make the file too large.
TEST(FileSettingsSuite, ValuesTheFileCannotHoldAreRefusedNotStoredAsSomethingElse) {
  const std::pair<std::string, PropertyValue> refused[] = {
      {"inf", PropertyValue(std::numeric_limits<double>::infinity())},
      {"nan", PropertyValue(std::nan(""))},
      {"caf\xE9", PropertyValue(1)},
      {"text", PropertyValue("caf\xE9")},
      {"nested", PropertyValue(PropertyDictionary{{"caf\xE9", PropertyValue(1)}})},
      {"list", PropertyValue(PropertyArray{PropertyValue(-std::numeric_limits<double>::infinity())})},
      {"big", PropertyValue(std::string(FileSettingsSuite::maximumFileSize, 'x'))},
  };
  for (const auto& [key, value] : refused) {
    TemporaryDirectory dir;
    FileSettingsSuite suite(dir.path(), "suite");
    suite.set("keep", 1);
    const std::string before = fileContents(suite.path());
    suite.set(key, value);
    EXPECT_FALSE(suite.synchronize()) << key;
    EXPECT_TRUE(suite.lastError().has_value()) << key;
    EXPECT_EQ(fileContents(suite.path()), before) << key;
    // The refused value must not linger in memory either, where this suite would see a setting
    // that no other can.
    EXPECT_EQ(suite.object(key), std::nullopt) << key;
  }
}

// Length, padding and alphabet are all strict, and blanks or a trailing newline are refused. The
// one leniency is in the last character: "QQ==" and "QR==" differ only in bits that the single
// byte does not use, so both give 'A'.
TEST(FileSettingsSuite, DataIsPaddedBase64AndWhatEarlierFilesHoldStillReads) {
  const std::pair<const char*, std::optional<Bytes>> cases[] = {
      {"AAH/", Bytes{0, 1, 255}},
      {"", Bytes{}},
      {"QQ==", Bytes{'A'}},
      {"QR==", Bytes{'A'}},  // unused bits set: written so by no encoder, read as before
      {"not base64", std::nullopt},
      {"AAH", std::nullopt},
      {"AA H/", std::nullopt},
      {"AAH/\n", std::nullopt},
      {"A===", std::nullopt},
      {"AA=A", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) {
    const auto document = json::Json{{"$data", text}};
    if (bytes)
      EXPECT_EQ(FileSettingsSuite::decodeValue(document), PropertyValue(*bytes)) << text;
    else
      EXPECT_THROW(FileSettingsSuite::decodeValue(document), FileSettingsSuite::ValueError) << text;
  }
  // The encoding matches the first case above, so both directions agree on the same text.
  EXPECT_EQ(FileSettingsSuite::encodeValue(PropertyValue(Bytes{0, 1, 255})), (json::Json{{"$data", "AAH/"}}));
}

TEST(FileSettingsSuite, AnEmptyFileHoldsNoSettingsAndIsWrittenOver) {
  TemporaryDirectory dir;
  const std::string path = FileSettingsSuite::filePath(dir.path(), "suite");
  // No suite has written here yet, so the test makes the folders itself.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  orvane::testing::writeFile(path, "");
  FileSettingsSuite suite(dir.path(), "suite");
  EXPECT_TRUE(suite.keys().empty());
  EXPECT_EQ(suite.lastError(), std::nullopt);
  // An empty file is a valid state and not an error, unlike the syntax errors tested above.
  EXPECT_TRUE(suite.synchronize());
  suite.set("a", 1);
  EXPECT_TRUE(suite.synchronize()) << suite.lastError().value_or("");
  EXPECT_EQ(fileContents(path), R"({"a":1})");
}

TEST(FileSettingsSuite, AWriteRemovesTheSideFilesOfWritersKilledMoreThanADayAgo) {
  TemporaryDirectory dir;
  FileSettingsSuite suite(dir.path(), "suite");
  suite.set("a", 1);
  const auto folder = std::filesystem::path(suite.path()).parent_path();
  // Leaves a half-written file whose modification time lies the given number of hours in the past.
  const auto age = [&](const std::string& name, std::chrono::hours hours) {
    orvane::testing::writeFile(folder / name, "{\"half\":");
    std::filesystem::last_write_time(folder / name, std::filesystem::file_time_type::clock::now() - hours);
  };
  age(".orvane-write-killed", std::chrono::hours(25));
  age(".orvane-write-recent", std::chrono::hours(1));  // perhaps another suite's write under way
  age(".someone-elses", std::chrono::hours(48));
  // The cleanup is part of this write; the files were made after the first one. Age and name both
  // count: 25 hours with the suite's prefix goes, 1 hour stays, and 48 hours under a foreign name
  // stays.
  suite.set("b", 2);
  EXPECT_TRUE(suite.synchronize());
  EXPECT_EQ(orvane::testing::folderEntries(folder),
            (std::vector<std::string>{".orvane-write-recent", ".someone-elses", ".suite.json.lock", "suite.json"}));
}

TEST(FileSettingsSuite, AWriteWaitsBehindWritersThatGetOnButNotBehindOneThatIsStuck) {
  using namespace std::chrono_literals;
  TemporaryDirectory dir;
  // The last argument is the patience: how long a write waits for the lock while the file shows no
  // change.
  FileSettingsSuite suite(dir.path(), "suite", 300ms);
  suite.set("keep", 1);
  const std::string lockPath = std::filesystem::path(suite.path()).parent_path() / ".suite.json.lock";

  {
    // Held by a writer that never finishes: the write gives up after the
    // patience, changes nothing and says why.
    const auto stuck = LockFile::exclusive(lockPath);
    const auto start = std::chrono::steady_clock::now();
    suite.set("x", 2);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 300ms);
    // The upper bound is loose so that a slow machine does not fail the test; it only rules out
    // waiting without end.
    EXPECT_LT(waited, 5s);
    EXPECT_FALSE(suite.synchronize());
    EXPECT_NE(suite.lastError().value_or("").find("the settings are locked by another process"), std::string::npos)
        << suite.lastError().value_or("");
    EXPECT_EQ(fileContents(suite.path()), R"({"keep":1})");
  }

  // Held for longer than the patience by writers that keep replacing the
  // file: the write waits its turn and keeps their keys.
  std::atomic<bool> started = false;
  // Ten rounds of 100 ms hold the lock for about a second, over three times the patience. Each
  // round replaces the file well within 300 ms, so the waiting write keeps seeing progress.
  std::thread others([&] {
    const auto held = LockFile::exclusive(lockPath);
    started = true;
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(100ms);
      // Writes the file directly, because a suite would wait for the lock this thread already
      // holds.
      FileOperations::standard().writeAtomically(suite.path(), R"({"keep":1,"other":)" + std::to_string(i) + "}");
    }
  });
  while (!started) std::this_thread::sleep_for(1ms);
  // Begins only once the other thread has the lock, so it really has to wait.
  suite.set("mine", 3);
  others.join();
  EXPECT_TRUE(suite.synchronize()) << suite.lastError().value_or("");
  // The value 9 is from the last round, so the write read the file after getting the lock and not
  // before. The "x" given up earlier does not come back.
  EXPECT_EQ(fileContents(suite.path()), R"({"keep":1,"mine":3,"other":9})");
}
