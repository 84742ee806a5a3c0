#pragma once
// What every benchmark program shares: a scratch folder, running an outside
// tool the way a user would (no shell, its output discarded), and a reporter
// that keeps each benchmark's real time so a program can print its ratios
// after the table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace orvane::bench {

// A new private folder under the temporary directory, removed when this ends.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path path_;
};

// Runs `arguments` (the program found on PATH) in `folder`, standard output
// (and, when `quiet`, standard error) sent to /dev/null. Returns the exit
// status, or -1 when it could not run or did not exit normally.
inline int runTool(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   bool quiet = false) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The console table, then `summary` with each benchmark's real time per
// iteration, keyed by the name it was registered under.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using Times = std::map<std::string, double>;
  explicit RatioReporter(std::function<void(const Times&)> summary) : summary_(std::move(summary)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    summary_(times_);
  }

 private:
  std::function<void(const Times&)> summary_;
  Times times_;
};

// The time of `name`, or 0 when it did not run.
inline double timeOf(const RatioReporter::Times& times, const std::string& name) {
  auto it = times.find(name);
  return it == times.end() ? 0 : it->second;
}

}  // namespace orvane::bench
