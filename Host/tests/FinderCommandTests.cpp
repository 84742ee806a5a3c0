// `orvane finder` run as its own process, as a person would run it, and the
// road of a click to a running main application: `orvane drain --watch` in
// one process, `orvane finder click` in another.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A private home for one test's orvane processes: their data and runtime
// folders, so their app group, notifications and running-application lock
// are this test's alone.
struct Scratch {
  orvane::testing::TemporaryDirectory folder;
  const std::string& path = folder.path();
  Scratch() {
    fs::create_directories(path + "/data");
    fs::create_directories(path + "/run");
    fs::permissions(path + "/run", fs::perms::owner_all);
  }

  // The test's environment with the two folders in place of its own.
  std::vector<std::string> environment() const {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("XDG_RUNTIME_DIR=") ||
          entry.starts_with("ORVANE_TESTING=") || entry.starts_with("XCTest") || entry.starts_with("XCInject"))
        continue;
      environment.emplace_back(entry);
    }
    environment.push_back("XDG_DATA_HOME=" + path + "/data");
    environment.push_back("XDG_RUNTIME_DIR=" + path + "/run");
    return environment;
  }
};

// A child `orvane` in the scratch folders, its standard output on a pipe.
class Child {
 public:
  Child(const Scratch& scratch, const std::vector<std::string>& arguments)
      : process_(orvane::testing::orvaneExecutable(), arguments, scratch.environment()) {}

  // The next whole line of output, waiting at most until `deadline`.
  std::optional<std::string> line(Clock::time_point deadline) { return process_.waitForLine("", left(deadline)); }

  // Everything the child wrote once it exits, and its exit status.
  std::pair<std::string, int> finish(Clock::time_point deadline) {
    const int status = process_.wait(left(deadline));
    return {process_.output(), status};
  }

  void terminate() { process_.signal(SIGTERM); }

 private:
  static std::chrono::milliseconds left(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  }

  orvane::testing::ChildProcess process_;
};

Clock::time_point in(int seconds) { return Clock::now() + std::chrono::seconds(seconds); }

}  // namespace

TEST(FinderCommand, MenuAsJSON) {
  Scratch scratch;
  Child menu(scratch, {"finder", "menu", "--kind", "items", "--target", "/w", "--select", "/w/a.txt", "--select",
                       "/w/Photos/", "--json"});
  const auto [output, status] = menu.finish(in(30));
  ASSERT_EQ(status, 0) << output;
  const auto tree = nlohmann::json::parse(output);
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["title"], "Orvane");
  EXPECT_TRUE(tree[0]["selector"].is_null());
  const auto& items = tree[0]["submenu"];
  const auto copy = std::find_if(items.begin(), items.end(), [](const auto& i) { return i["title"] == "Copy"; });
  ASSERT_NE(copy, items.end());
  EXPECT_EQ((*copy)["image"], "doc.on.doc");
  const auto& first = (*copy)["submenu"][0];
  EXPECT_EQ(first["title"], "Copy Paths");
  EXPECT_EQ(first["selector"], "copyPaths:");
  EXPECT_EQ(first["representedObject"], "itemsContextMenu");
  EXPECT_EQ(first["tag"], 0);
  EXPECT_FALSE(first.contains("submenu"));
}

TEST(FinderCommand, ToolbarImageAsPNG) {
  Scratch scratch;
  Child toolbar(scratch, {"finder", "toolbar", "--png", scratch.path + "/toolbar.png", "--size", "64"});
  const auto [output, status] = toolbar.finish(in(30));
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("name: Orvane\n"), std::string::npos) << output;
  EXPECT_NE(output.find("toolTip: Orvane: search and act on this folder\n"), std::string::npos);
  std::ifstream png(scratch.path + "/toolbar.png", std::ios::binary);
  std::string header(8, '\0');
  png.read(header.data(), 8);
  EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");

  const std::string unwritable = scratch.path + "/no/such/folder/g.png";
  const auto failed =
      orvane::testing::runOrvane({"finder", "toolbar", "--png", unwritable}, {.environment = scratch.environment()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.error.find("could not write \"" + unwritable + "\": No such file or directory"), std::string::npos)
      << failed.error;
}

TEST(FinderCommand, AClickReachesTheRunningMainApplication) {
  Scratch scratch;
  Child drain(scratch, {"drain", "--watch"});
  // The first drain's report says the main application is up and listening.
  const auto ready = drain.line(in(30));
  ASSERT_TRUE(ready) << "orvane drain --watch did not start";
  ASSERT_NE(ready->find("\"processed\""), std::string::npos) << *ready;

  Child click(scratch, {"finder", "click", "--target", "/w", "--select", "/w/a b.txt", "--item",
                        "Orvane/Copy/Copy Path", "--modifiers", "option"});
  const auto [sent, status] = click.finish(in(30));
  ASSERT_EQ(status, 0) << sent;
  const auto request = nlohmann::json::parse(sent);
  EXPECT_EQ(request["action"], "copyPaths");
  EXPECT_EQ(request["context"]["modifiers"], 2);
  EXPECT_EQ(request["context"]["selection"], nlohmann::json::array({"/w/a b.txt"}));

  // The drain prints that very request, then its report.
  std::optional<nlohmann::json> handled;
  const auto deadline = in(30);
  while (!handled) {
    const auto l = drain.line(deadline);
    ASSERT_TRUE(l) << "the drain never printed the request";
    const auto value = nlohmann::json::parse(*l);
    if (value.contains("id")) handled = value;
  }
  EXPECT_EQ(*handled, request);
  drain.terminate();
  EXPECT_EQ(drain.finish(in(30)).second, 128 + SIGTERM);
}

TEST(FinderCommand, AClickSendsAbsolutePathsExactlyOrNothing) {
  Scratch scratch;
  fs::create_directories(scratch.path + "/w");
  std::ofstream(scratch.path + "/w/welcome.md") << "# hi";
  const auto click = [&](const std::vector<std::string>& more) {
    std::vector<std::string> arguments{"finder", "click", "--item", "Orvane/Copy/Copy Path"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return orvane::testing::runOrvane(arguments, {.directory = scratch.path + "/w", .environment = scratch.environment()});
  };
  // Relative arguments are taken from the working folder, as the file
  // manager would have handed them.
  const auto sent = click({"--target", ".", "--select", "welcome.md"});
  ASSERT_EQ(sent.status, 0) << sent.error;
  const auto request = nlohmann::json::parse(sent.output);
  EXPECT_EQ(request["context"]["target"], scratch.path + "/w");
  EXPECT_EQ(request["context"]["selection"], nlohmann::json::array({scratch.path + "/w/welcome.md"}));

  // A name that is not valid UTF-8 cannot travel as itself: the click is
  // refused saying why, naming the path with its bytes escaped, and nothing
  // is queued.
  const auto refused = click({"--target", ".", "--select", "caf\xE9.txt"});
  EXPECT_EQ(refused.status, 1) << refused.error;
  EXPECT_NE(refused.error.find("orvane finder: the request is not sent: the path \"" + scratch.path +
                               "/w/caf\\xe9.txt\" is not valid UTF-8\n"),
            std::string::npos)
      << refused.error;
  const std::string requests = scratch.path + "/data/orvane/group-containers/QW7ZRN2TXB.com.kelvara.orvane/Requests";
  std::size_t queued = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(requests)) ++queued;
  EXPECT_EQ(queued, 1u);  // the first click's request alone
}
