// `orvane finder` run as its own process, as a person would run it, and the
// road of a click to a running main application: `orvane drain --watch` in
// one process, `orvane finder click` in another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Scratch {
  std::string path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "orvane-finder-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    fs::create_directories(path + "/data");
    fs::create_directories(path + "/run");
    fs::permissions(path + "/run", fs::perms::owner_all);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// A child `orvane` with its own data and runtime folders (so its app group,
// notifications and running-application lock are this test's alone), its
// standard output on a pipe.
class Child {
 public:
  Child(const Scratch& scratch, std::vector<std::string> arguments) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("XDG_RUNTIME_DIR=") ||
          entry.starts_with("ORVANE_TESTING=") || entry.starts_with("XCTest") || entry.starts_with("XCInject"))
        continue;
      environment.emplace_back(entry);
    }
    environment.push_back("XDG_DATA_HOME=" + scratch.path + "/data");
    environment.push_back("XDG_RUNTIME_DIR=" + scratch.path + "/run");
    arguments.insert(arguments.begin(), ORVANE_EXECUTABLE);
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int status = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output_ = out[0];
    if (status != 0) throw std::runtime_error("posix_spawn");
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
  }

  // The next whole line of output, waiting at most until `deadline`.
  std::optional<std::string> line(Clock::time_point deadline) {
    while (true) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string l = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return l;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Everything the child writes until it exits, and its exit status.
  std::pair<std::string, int> finish(Clock::time_point deadline) {
    std::string all;
    while (auto l = line(deadline)) all += *l + "\n";
    all += buffer_;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::usleep(10000);
    }
    pid_ = -1;
    return {all, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

  void terminate() { ::kill(pid_, SIGTERM); }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffer_;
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
  EXPECT_EQ(drain.finish(in(30)).second, 0);
}
