/*
 * Compares argument lists, masked switches and the choice of executable with fixed expectations.
 * Nothing here starts 7zz: the first two tests handle strings only, and the third lays out small
 * files in a temporary directory and passes the environment in as a value.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Archives/SevenZipAdapter.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using platform::FileURL;
using Arguments = std::vector<std::string>;

TEST(SevenZipAdapter, CommandLinesTakeNamesLiterallyAndNeverCarryAPassword) {
  using namespace SevenZipAdapter;
  // The bare "-p" means opposite things by command. When listing or extracting it supplies an
  // empty password, so the tool never stops to ask, and it is left out once a password is given so
  // that the tool prompts. When compressing it makes the tool prompt, so it appears only with a
  // password. An empty string counts as a password, unlike nullopt.
  const std::pair<Arguments, Arguments> cases[] = {
      {inspectArguments("/tmp/a.zip", std::nullopt), {"l", "-slt", "-ba", "-p", "-spd", "--", "/tmp/a.zip"}},
      {inspectArguments("/tmp/a.zip", "secret"), {"l", "-slt", "-ba", "-spd", "--", "/tmp/a.zip"}},
      {extractArguments("/tmp/a.zip", "/tmp/s", std::nullopt),
       {"x", "-y", "-aou", "-bso0", "-bsp1", "-o/tmp/s", "-p", "-spd", "--", "/tmp/a.zip"}},
      {extractArguments("/tmp/a.zip", "/tmp/s", ""),
       {"x", "-y", "-aou", "-bso0", "-bsp1", "-o/tmp/s", "-spd", "--", "/tmp/a.zip"}},
      {compressArguments("/tmp/out.7z", {"/w/x", "/w/y"}, ArchiveCreationFormat::sevenZip, "secret"),
       {"a", "-y", "-bso0", "-bsp1", "-mx=1", "-t7z", "-mhe=on", "-p", "-snl", "-spd", "--", "/tmp/out.7z", "/w/x", "/w/y"}},
      {compressArguments("/tmp/out.zip", {"/w/x", "/w/y"}, ArchiveCreationFormat::zip, std::nullopt, ".s-????"),
       {"a", "-y", "-bso0", "-bsp1", "-mx=1", "-tzip", "-snl", "-xrw!.s-????", "-spd", "--", "/tmp/out.zip", "/w/x", "/w/y"}},
      {compressArguments("/tmp/out.zip", {"-w"}, ArchiveCreationFormat::zip, "secret"),
       {"a", "-y", "-bso0", "-bsp1", "-mx=1", "-tzip", "-mem=AES256", "-p", "-snl", "-spd", "--", "/tmp/out.zip", "-w"}},
  };
  for (const auto& [arguments, expected] : cases) EXPECT_EQ(arguments, expected);
  for (const auto& [arguments, expected] : cases)
    for (const auto& argument : arguments) EXPECT_EQ(argument.find("secret"), std::string::npos);
}

TEST(SevenZipAdapter, RedactsEveryArgumentThatCouldHoldAPassword) {
  // Masking goes by prefix alone, so "-photo.jpg" is hidden even after "--", where it is a file
  // name. A bare "-p" holds nothing to hide, and "a-pb" does not start with the switch.
  EXPECT_EQ(SevenZipAdapter::redactedArguments({"x", "-psecret", "-p", "--", "-photo.jpg", "a-pb"}),
            (Arguments{"x", "-p\u2022\u2022\u2022", "-p", "--", "-p\u2022\u2022\u2022", "a-pb"}));
}

TEST(SevenZipAdapter, DetectsTheToolBesideTheApplicationOrTheOverrideOfATestRun) {
  orvane::testing::TemporaryDirectory dir;
  const auto executable = [&](const std::string& name) {
    const std::string file = dir.write(name, "#!/bin/sh\n");
    ::chmod(file.c_str(), 0755);
    return file;
  };
  const std::string adjacent = executable("app/7zz");
  const std::string custom = executable("custom/7zz");
  // Written without the chmod that the helper does, so this file exists but cannot be run.
  dir.write("plain/7zz", "not executable");
  const FileURL app = FileURL::fileURL(dir / "app/orvane");
  using Environment = SevenZipAdapter::Environment;
  const Environment testing{{"ORVANE_TESTING", "1"}};
  const auto with = [](Environment environment, std::initializer_list<std::pair<const std::string, std::string>> more) {
    environment.insert(more);
    return environment;
  };
  struct Case {
    const char* name;
    Environment environment;
    std::optional<FileURL> app;
    std::optional<SevenZipInstallation> expected;
  };
  // An override counts only when ORVANE_TESTING is exactly "1". A bad override then yields nothing
  // rather than falling back to the adjacent tool, and ORVANE_7ZZ_VERSION has no effect without a
  // path: the adjacent tool still reports 26.02.
  const Case cases[] = {
      {"override with its version", with(testing, {{"ORVANE_7ZZ_PATH", custom}, {"ORVANE_7ZZ_VERSION", "25.01"}}), app,
       SevenZipInstallation{FileURL::fileURL(custom), "25.01"}},
      {"only a version", with(testing, {{"ORVANE_7ZZ_VERSION", "25.01"}}), app,
       SevenZipInstallation{FileURL::fileURL(adjacent), "26.02"}},
      {"override of a missing file", with(testing, {{"ORVANE_7ZZ_PATH", dir / "missing"}}), app, std::nullopt},
      {"override that is not executable", with(testing, {{"ORVANE_7ZZ_PATH", dir / "plain/7zz"}}), app, std::nullopt},
      {"override outside a test run", {{"ORVANE_7ZZ_PATH", custom}}, app,
       SevenZipInstallation{FileURL::fileURL(adjacent), "26.02"}},
      {"override when ORVANE_TESTING is not 1", {{"ORVANE_7ZZ_PATH", custom}, {"ORVANE_TESTING", "yes"}}, app,
       SevenZipInstallation{FileURL::fileURL(adjacent), "26.02"}},
      {"nothing beside the application", {}, FileURL::fileURL(dir / "plain/orvane"), std::nullopt},
      {"no environment, no application", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SevenZipAdapter::detect(c.environment, c.app), c.expected) << c.name;
}
