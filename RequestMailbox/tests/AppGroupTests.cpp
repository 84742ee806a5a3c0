/*
 * Checks the app group's names, its isolated and normal modes, and the waking of the main
 * application. A process settles its mode once, so the mode tests start the child test
 * AppGroupProbe with a chosen environment and compare the facts it prints. The wake test runs in
 * this process, with a fake workspace and a log capture in place of the real ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "Platform/Core/Uuid.hpp"
#include "Platform/System/Log.hpp"
#include "RequestMailbox/AppGroup.hpp"
#include "RequestMailbox/WakeMainApp.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using namespace orvane::testing;

namespace {

// The app group's values as a fresh process with `environment` sees them.
std::map<std::string, std::string> probe(const std::vector<std::string>& environment) {
  auto child = ChildProcess::test("AppGroupProbe", environment);
  EXPECT_EQ(child.wait(), 0) << child.output();
  std::map<std::string, std::string> facts;
  std::istringstream lines(child.output());
  for (std::string line; std::getline(lines, line);) {
    // Google Test prints lines of its own around the facts; without the prefix a line is skipped.
    if (line.rfind("PROBE ", 0) != 0) continue;
    const auto equals = line.find('=');
    // 6 is the length of "PROBE ": in "PROBE pid=42" the '=' is at 9, so the key is the 3
    // characters "pid" and the value "42". Only the first '=' splits, so a value may hold more of
    // them.
    facts[line.substr(6, equals - 6)] = line.substr(equals + 1);
  }
  return facts;
}

bool isUpperCaseUuid(std::string_view text) {
  const auto uuid = platform::Uuid::parse(text);
  // Comparing with the parsed value's upper-case form pins the spelling: a lower-case UUID fails
  // here even if it parses.
  return uuid && uuid->uppercaseString() == text;
}

struct FakeWorkspace : platform::Workspace {
  bool running = false;
  // Mutable because open is const in the interface but has to record its calls.
  mutable std::vector<std::string> opened;
  bool isApplicationRunning(std::string_view bundleIdentifier) const override {
    EXPECT_EQ(bundleIdentifier, "com.kelvara.orvane");
    return running;
  }
  bool open(std::string_view url) const override {
    opened.emplace_back(url);
    return true;
  }
};

}  // namespace

// The values are written out, so changing a constant fails here even when the code that uses it
// still agrees with itself.
TEST(AppGroup, NamesOfTheContract) {
  EXPECT_EQ(AppGroup::identifier, "QW7ZRN2TXB.com.kelvara.orvane");
  EXPECT_EQ(AppGroup::appBundleID, "com.kelvara.orvane");
  EXPECT_EQ(AppGroup::extensionBundleID, "com.kelvara.orvane.sync");
  EXPECT_EQ(AppGroup::urlScheme, "orvane");
  EXPECT_EQ(AppGroup::wakeURL(), "orvane://wake");
  EXPECT_EQ(AppGroup::mailboxNotification, "com.kelvara.orvane.mailbox");
  EXPECT_EQ(AppGroup::settingsNotification, "com.kelvara.orvane.settings");
}

TEST(AppGroup, IsolatedModeUsesOneSuffixForSuiteAndContainer) {
  TemporaryDirectory temporary;
  const auto facts = probe(childEnvironment({"ORVANE_TESTING=1", "TMPDIR=" + temporary.path()}));
  EXPECT_EQ(facts.at("isRunningTests"), "1");
  EXPECT_EQ(facts.at("stillRunningTests"), "1");
  const std::string prefix = "QW7ZRN2TXB.com.kelvara.orvane.tests." + facts.at("pid") + "-";
  const std::string& suite = facts.at("suite");
  ASSERT_EQ(suite.rfind(prefix, 0), 0u) << suite;
  EXPECT_TRUE(isUpperCaseUuid(suite.substr(prefix.size()))) << suite;
  // The container's name reuses the suite's ending. With pid 4321 the prefix ends in "4321-", so
  // stepping back 4 + 1 characters from its end leaves "4321-<UUID>".
  const std::string container = temporary / ("Orvane-AppTests-" + suite.substr(prefix.size() - facts.at("pid").size() - 1));
  EXPECT_EQ(facts.at("container"), container);
  EXPECT_EQ(facts.at("legacy"), container + "/mailbox/request.json");
  EXPECT_EQ(facts.at("requests"), container + "/Requests");
  EXPECT_EQ(facts.at("processing"), container + "/Processing");
  EXPECT_EQ(facts.at("failed"), container + "/Failed");
  struct stat info {};
  // lstat does not follow a link, so the mode checked next is that of the entry itself, which must
  // still exist after the child has exited.
  ASSERT_EQ(lstat(container.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(AppGroup, TheEnvironmentDecidesTheModeOncePerProcess) {
  TemporaryDirectory data;
  // Keeps the normal mode's container path inside the test's folder instead of the user's data
  // folder.
  const std::string home = "XDG_DATA_HOME=" + data.path();
  // An XCTest variable isolates by being present: the first case leaves it empty and sets
  // ORVANE_TESTING to 0, yet expects isolation. ORVANE_TESTING goes by its value: "0" and "yes"
  // mean normal mode, while "1" isolates in the test above.
  const struct {
    const char* label;
    std::vector<std::string> environment;
    bool isolated;
  } cases[] = {
      {"ORVANE_TESTING=0 with XCTestBundlePath", {"ORVANE_TESTING=0", "XCTestBundlePath=", home}, true},
      {"XCTestConfigurationFilePath", {"XCTestConfigurationFilePath=/x", home}, true},
      {"XCInjectBundleInto", {"XCInjectBundleInto=/x", home}, true},
      {"ORVANE_TESTING=0 alone", {"ORVANE_TESTING=0", home}, false},
      {"ORVANE_TESTING=yes", {"ORVANE_TESTING=yes", home}, false},
  };
  for (const auto& c : cases) {
    auto environment = c.environment;
    environment.push_back("TMPDIR=" + data.path());  // isolated containers stay in the test's folder
    const auto facts = probe(childEnvironment(environment));
    EXPECT_EQ(facts.at("isRunningTests"), c.isolated ? "1" : "0") << c.label;
    EXPECT_EQ(facts.at("stillRunningTests"), facts.at("isRunningTests")) << c.label;
    // Only normal mode has fixed names; isolated ones contain the child's pid and a UUID.
    if (!c.isolated) {
      EXPECT_EQ(facts.at("suite"), "QW7ZRN2TXB.com.kelvara.orvane") << c.label;
      EXPECT_EQ(facts.at("container"), data / "orvane/group-containers/QW7ZRN2TXB.com.kelvara.orvane") << c.label;
    }
  }
}

TEST(AppGroup, AnEmptyEnvironmentIsNormalModeWithoutAContainer) {
  // The empty list is passed without childEnvironment, so there is no XDG_DATA_HOME to build a
  // container path from. The suite name does not depend on it.
  const auto facts = probe({});
  EXPECT_EQ(facts.at("isRunningTests"), "0");
  EXPECT_EQ(facts.at("suite"), "QW7ZRN2TXB.com.kelvara.orvane");
  for (const char* location : {"container", "legacy", "requests", "processing", "failed"})
    EXPECT_EQ(facts.at(location), "(absent)") << location;
}

TEST(WakeMainApp, OpensTheWakeURLOnlyWhenTheAppIsNotRunning) {
  FakeWorkspace workspace;
  {
    // The block ends this capture before the next one starts, so the records of the two calls stay
    // apart.
    platform::LogCapture log;
    workspace.running = true;
    wakeMainApp(workspace);
    EXPECT_TRUE(workspace.opened.empty());
    EXPECT_TRUE(log.records().empty());
  }
  platform::LogCapture log;
  workspace.running = false;
  wakeMainApp(workspace);
  EXPECT_EQ(workspace.opened, std::vector<std::string>{"orvane://wake"});
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  const auto& record = records[0];
  EXPECT_EQ(record.subsystem, "com.kelvara.orvane.sync");
  EXPECT_EQ(record.category, "sync");
  EXPECT_EQ(record.level, platform::LogLevel::defaultLevel);
  EXPECT_EQ(record.message, "Launching main app via URL scheme");
}
