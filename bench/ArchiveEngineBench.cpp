// The archive engine driving 7zz, against the same 7zz command run directly
// in the same run: inspecting (l -slt) and extracting (x) a ZIP of 5,000
// entries. The engine reads every output line through its runner and tallies
// the listing; the direct run sends its output to /dev/null. The goal is an
// overhead under 5%. Peak memory: the tool's own, and this whole program's.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#include <filesystem>
#include <optional>
#include <string>

#include "Archives/SevenZipEngine.hpp"
#include "Platform/Core/TimeZone.hpp"
#include "Platform/Process/ProcessRunner.hpp"
#include "bench/BenchSupport.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::platform::FileURL;

std::optional<orvane::bench::WorkFolder> work;
std::optional<orvane::SevenZipEngine> engine;
std::string archive;

constexpr const char* makeArchive = R"py(
import zipfile
payload = b'orvane engine benchmark\n' * 40
with zipfile.ZipFile('entries.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(5000):
        z.writestr('folder-%02d/file-%04d.txt' % (i % 50, i), payload)
)py";

// A fresh, empty folder to extract into, outside the timing.
std::string freshFolder(benchmark::State& state) {
  state.PauseTiming();
  const std::string folder = work->file("out");
  fs::remove_all(folder);
  fs::create_directory(folder);
  state.ResumeTiming();
  return folder;
}

void engineInspect(benchmark::State& state) {
  for (auto _ : state) {
    const auto inspection = engine->inspect(FileURL::fileURL(archive), std::nullopt);
    if (inspection.entryCount != 5000) state.SkipWithError("wrong entry count");
  }
}

void directInspect(benchmark::State& state) {
  const auto& tool = engine->installation().executableURL.path;
  for (auto _ : state)
    if (orvane::bench::runTool({tool, "l", "-slt", "-ba", "-p", "-spd", "--", archive}, work->path()) != 0)
      state.SkipWithError("7zz failed");
}

void engineExtract(benchmark::State& state) {
  for (auto _ : state) engine->extract(FileURL::fileURL(archive), FileURL::fileURL(freshFolder(state), true), std::nullopt, {});
}

void directExtract(benchmark::State& state) {
  const auto& tool = engine->installation().executableURL.path;
  for (auto _ : state) {
    const std::string out = freshFolder(state);
    if (orvane::bench::runTool({tool, "x", "-y", "-aou", "-bso0", "-bsp1", "-o" + out, "-p", "-spd", "--", archive},
                               out) != 0)
      state.SkipWithError("7zz failed");
  }
}

BENCHMARK(engineInspect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(directInspect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(engineExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(directExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Engine and direct runs taken in turns, so that both meet the same load;
// the median of each, in milliseconds.
std::pair<double, double> pairedMedians(const std::function<void()>& ours, const std::function<void()>& direct,
                                        int rounds) {
  std::vector<double> a, b;
  for (int i = 0; i < rounds; ++i)
    for (auto [job, times] : {std::pair{&ours, &a}, std::pair{&direct, &b}}) {
      const auto start = std::chrono::steady_clock::now();
      (*job)();
      times->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(a), median(b)};
}

void printRatios(const orvane::bench::RatioReporter::Times& times) {
  for (const char* job : {"Inspect", "Extract"}) {
    const double ours = orvane::bench::timeOf(times, std::string("engine") + job);
    const double direct = orvane::bench::timeOf(times, std::string("direct") + job);
    if (ours > 0 && direct > 0)
      std::printf("%s (means above): engine %.2f ms, 7zz directly %.2f ms: ratio %.3f\n", job, ours, direct,
                  ours / direct);
  }
  const auto& tool = engine->installation().executableURL.path;
  const std::string out = work->file("paired");
  const auto fresh = [&] {
    fs::remove_all(out);
    fs::create_directory(out);
  };
  const auto [inspectOurs, inspectDirect] = pairedMedians(
      [&] { engine->inspect(FileURL::fileURL(archive), std::nullopt); },
      [&] { orvane::bench::runTool({tool, "l", "-slt", "-ba", "-p", "-spd", "--", archive}, work->path()); }, 21);
  const auto [extractOurs, extractDirect] = pairedMedians(
      [&] {
        fresh();
        engine->extract(FileURL::fileURL(archive), FileURL::fileURL(out, true), std::nullopt, {});
      },
      [&] {
        fresh();
        orvane::bench::runTool({tool, "x", "-y", "-aou", "-bso0", "-bsp1", "-o" + out, "-p", "-spd", "--", archive}, out);
      },
      11);
  std::printf("Inspect (median of runs in turns, cleanup included): engine %.2f ms, 7zz directly %.2f ms: ratio %.3f "
              "(goal: below 1.05)\n",
              inspectOurs, inspectDirect, inspectOurs / inspectDirect);
  // Reading the listing through a pipe costs the tool time of its own; this
  // separates that from the engine's parsing and tally.
  const auto [inspectAgain, inspectPiped] = pairedMedians(
      [&] { engine->inspect(FileURL::fileURL(archive), std::nullopt); },
      [&] {
        orvane::platform::ProcessLaunch launch{.executable = tool, .arguments = {"l", "-slt", "-ba", "-p", "-spd", "--", archive}};
        launch.standardOutput = orvane::platform::StandardStream::pipe();
        orvane::platform::runProcess(launch, {std::nullopt, [](std::string_view) { return true; }, {}});
      },
      21);
  std::printf("Inspect against 7zz whose output is read and dropped: engine %.2f ms, 7zz piped %.2f ms: ratio %.3f\n",
              inspectAgain, inspectPiped, inspectAgain / inspectPiped);
  std::printf("Extract (median of runs in turns, cleanup included): engine %.2f ms, 7zz directly %.2f ms: ratio %.3f "
              "(goal: below 1.05)\n",
              extractOurs, extractDirect, extractOurs / extractDirect);
  const auto listing = orvane::bench::measureProcess({tool, "l", "-slt", "-ba", "-p", "-spd", "--", archive});
  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  std::printf("peak memory: 7zz listing %ld KiB, this benchmark program (engine side) %ld KiB\n", listing.peakKilobytes,
              self.ru_maxrss);
}

}  // namespace

int main(int argc, char** argv) {
  work.emplace("orvane-engine-bench");
  try {
    engine.emplace(orvane::SevenZipEngine::detect(orvane::SevenZipAdapter::processEnvironment(),
                                                  FileURL::fileURL(fs::read_symlink("/proc/self/exe").string())));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "no archive tool: %s\n", error.what());
    return 1;
  }
  if (orvane::bench::runTool({"python3", "-c", makeArchive}, work->path()) != 0) {
    std::fprintf(stderr, "could not make the archive\n");
    return 1;
  }
  archive = work->file("entries.zip");
  // orvane names the local time zone as it starts, and its runner names it
  // for the tool too; named here, the direct runs get the same environment,
  // so the ratios show the engine's own cost.
  orvane::platform::timezone::nameLocalZone();
  benchmark::Initialize(&argc, argv);
  orvane::bench::RatioReporter reporter(printRatios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  engine.reset();
  work.reset();
  return 0;
}
