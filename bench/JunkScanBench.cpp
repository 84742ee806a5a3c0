// The junk-file scan of a generated tree of about 200,000 entries, against GNU find
// with the same name rules printing each find's size ('%s'), in the same run
// with a warm cache. Measured twice: the scanner in this process against the
// find process, and the whole `orvane junk-scan --json` process against the
// find process, with the peak memory of each process. Goal: at most 1.5 times
// find.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneActionKit/JunkFileScanner.hpp"
#include "bench/BenchSupport.hpp"

namespace {

// Builds one tree of empty files, then times three ways of finding the junk in it: the scanner
// called in this process, the orvane command, and find. makeTree sets the root path and the
// expected count that the benchmarks read, so it must run before them and after the work folder
// exists. The scanner's result is checked against that count, the two processes by exit status
// alone. At the end the three times become ratios, and both commands run once more for their peak
// memory.
std::optional<orvane::bench::WorkFolder> work;
std::string treeRoot;
std::size_t expectedCandidates = 0;

// 40 folders of 50 folders of 99 entries each, two of them junk files, plus a
// __MACOSX folder in every tenth and Thumbs.db in every twentieth: 200,240
// entries with the folders.
void makeTree() {
  treeRoot = work->file("tree");
  std::size_t entries = 0;
  for (int top = 0; top < 40; ++top) {
    for (int sub = 0; sub < 50; ++sub) {
      const std::string folder = treeRoot + "/top-" + std::to_string(top) + "/sub-" + std::to_string(sub);
      std::filesystem::create_directories(folder);
      const int leaf = top * 50 + sub;
      std::vector<std::string> names{".DS_Store", "._photo-" + std::to_string(leaf) + ".jpg"};
      expectedCandidates += 2;
      // The __MACOSX folder counts as one candidate and the ._a inside it as none, because a junk
      // folder is reported whole. It has to be created here, since the open below makes files but
      // not their parent folders.
      if (leaf % 10 == 0) {
        std::filesystem::create_directories(folder + "/__MACOSX");
        names.push_back("__MACOSX/._a");
        ++entries;  // the __MACOSX folder
        ++expectedCandidates;
      }
      if (leaf % 20 == 0) {
        names.push_back("Thumbs.db");
        ++expectedCandidates;
      }
      // Tops the list up to 99 names whatever junk came before: 97 documents in a plain folder, 96
      // beside a __MACOSX, 95 where there is a Thumbs.db too.
      for (int i = 0; names.size() < 99; ++i) names.push_back("document-" + std::to_string(i) + ".txt");
      for (const auto& name : names) ::close(::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644));
      entries += names.size() + 1;
    }
  }
  // The 40 top folders appear as parents in create_directories and are not counted in the loop, so
  // they are added here.
  std::printf("tree: %zu entries, %zu junk items\n", entries + 40, expectedCandidates);
}

// Three alternatives joined by -o, of which find takes the first that matches: folders to skip are
// pruned silently, junk folders are printed and then pruned, junk files are printed. Having
// -printf in the expression also turns off find's default printing, so the skipped folders leave
// no output.
std::vector<std::string> findArguments() {
  std::vector<std::string> arguments{"find", treeRoot, "(", "-type", "d", "("};
  const char* pruned[] = {".Trash",       ".Trashes", ".Spotlight-V100", ".fseventsd",  ".DocumentRevisions-V100",
                          ".TemporaryItems", "$RECYCLE.BIN", "*.app",     "*.bundle",     "*.plugin",
                          "*.appex",      "*.kext",   "*.xpc",           "*.qlgenerator", "*.framework",
                          "*.mpkg",       "*.rtfd",   "*.photoslibrary", "*.xcodeproj"};
  for (const char* name : pruned) {
    // Puts -o between the names but not before the first, which directly follows the opening
    // parenthesis.
    if (arguments.back() != "(") arguments.push_back("-o");
    arguments.insert(arguments.end(), {"-name", name});
  }
  arguments.insert(arguments.end(), {")", "-prune", ")", "-o", "(", "-type", "d", "(", "-name", ".AppleDouble", "-o",
                                     "-name", "__MACOSX", ")", "-printf", "%s\\n", "-prune", ")", "-o", "(", "-type",
                                     "f", "(", "-name", ".DS_Store", "-o", "-name", "._*", "-o", "-iname", "thumbs.db",
                                     "-o", "-iname", "ehthumbs.db", "-o", "-iname", "desktop.ini", ")", "-printf",
                                     "%s\\n", ")"});
  return arguments;
}

// Takes the command from the folder of the running benchmark, so neither PATH nor the current
// directory decides which build is measured.
std::string orvaneExecutable() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvane").string();
}

void scannerInProcess(benchmark::State& state) {
  for (auto _ : state) {
    const auto report = orvane::JunkFileScanner::scan({orvane::platform::FileURL::fileURL(treeRoot, true)});
    // Checked in every iteration, so a scan that is fast because it misses items gives an error
    // instead of a time.
    if (report.candidates.size() != expectedCandidates) state.SkipWithError("wrong candidate count");
    benchmark::DoNotOptimize(report);
  }
}

void orvaneProcess(benchmark::State& state) {
  const std::vector<std::string> arguments{orvaneExecutable(), "junk-scan", "--json", treeRoot};
  for (auto _ : state)
    if (orvane::bench::measureProcess(arguments).status != 0) state.SkipWithError("orvane junk-scan failed");
}

void findProcess(benchmark::State& state) {
  const auto arguments = findArguments();
  for (auto _ : state)
    if (orvane::bench::measureProcess(arguments).status != 0) state.SkipWithError("find failed");
}

// Real time is needed because the find and orvane work happens in child processes, outside this
// process's own CPU time. printRatios looks the results up by these function names, so a rename
// must be made there too.
BENCHMARK(scannerInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(orvaneProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(findProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void printRatios(const orvane::bench::RatioReporter::Times& times) {
  const double find = orvane::bench::timeOf(times, "findProcess");
  // Both ratios divide by find's time; without one, the extra memory runs below are skipped as
  // well.
  if (find <= 0) return;
  const double scanner = orvane::bench::timeOf(times, "scannerInProcess");
  const double process = orvane::bench::timeOf(times, "orvaneProcess");
  std::printf("scanner in process %.1f ms, orvane junk-scan %.1f ms, find %.1f ms: ratios %.2f and %.2f (goal: at most 1.5)\n",
              scanner, process, find, scanner / find, process / find);
  const auto ours = orvane::bench::measureProcess({orvaneExecutable(), "junk-scan", "--json", treeRoot});
  const auto theirs = orvane::bench::measureProcess(findArguments());
  std::printf("peak memory: orvane junk-scan %ld KiB, find %ld KiB\n", ours.peakKilobytes, theirs.peakKilobytes);
}

}  // namespace

int main(int argc, char** argv) {
  work.emplace("orvane-junk-bench");
  makeTree();
  benchmark::Initialize(&argc, argv);
  orvane::bench::RatioReporter reporter(printRatios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  work.reset();
  return 0;
}
