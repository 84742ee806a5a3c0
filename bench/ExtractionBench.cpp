// Extracting through the archive service against plain `7zz x` of the same
// archive into the same file system, in the same run. The archive (20,000
// files of 10 KB of random bytes, about 200 MB, stored) is made at start-up by
// Python's zipfile. The service adds the inspection, the staging folder, the
// budget monitor, the checks of the extracted tree and the move into place;
// the goal is at most 1.15 times the tool's own time. The two alternate round
// by round and the medians are compared, since the machine's load drifts.
// The inspection (a full listing by the tool, before anything is written) and
// the final walk over the tree (measurement and checks) are also timed on
// their own, to show where the difference goes. Peak memory of this process
// and of the largest child (the tool) is printed after the table.
//
// The service runs the tool with the time zone named (TZ=:/etc/localtime when
// the environment names none), which spares the tool a look at the zone file
// for every time it converts. A third side runs the tool that way by hand, so
// that the service's own cost shows apart from what that saves.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveStaging_p.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Platform/Core/TimeZone.hpp"
#include "bench/BenchSupport.hpp"

namespace {

using orvane::platform::FileURL;

std::optional<orvane::bench::WorkFolder> work;

constexpr const char* makeArchive = R"py(
import os, zipfile
with zipfile.ZipFile('big.zip', 'w', zipfile.ZIP_STORED) as z:
    for i in range(20000):
        z.writestr('set-%02d/file-%05d.bin' % (i % 40, i), os.urandom(10240))
)py";

// The tool as the product finds it: beside the running executable.
std::shared_ptr<const orvane::ArchiveEngine> engine() {
  static const auto tool = std::make_shared<const orvane::SevenZipEngine>(
      orvane::SevenZipEngine::detect({}, FileURL::fileURL(std::filesystem::read_symlink("/proc/self/exe").string())));
  return tool;
}

// A fresh, empty destination for each round.
std::string freshDestination() {
  const std::filesystem::path destination = work->path() / "destination";
  std::filesystem::remove_all(destination);
  std::filesystem::create_directories(destination);
  return destination.string();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds per round of each side; the rounds alternate, so that a change in
// the machine's load falls on both alike.
std::vector<double> serviceTimes;
std::vector<double> toolTimes;

// Per service round, the seconds up to the first progress report (the
// inspection, the staging folder and the tool's start), from there to the
// last report, and from there to publishing (the end of the tool's run and
// the final walk).
struct PhaseSplit {
  double beforeProgress = 0, duringProgress = 0, afterProgress = 0;
};
std::vector<PhaseSplit> phaseSplits;

void extractThroughService() {
  const orvane::ArchiveService service(engine(), orvane::platform::FileAccessCoordinator());
  const std::string destination = freshDestination();
  using Clock = std::chrono::steady_clock;
  Clock::time_point firstProgress, lastProgress, publishing;
  const auto start = Clock::now();
  service.extract({FileURL::fileURL(work->file("big.zip")), FileURL::fileURL(destination, true),
                   orvane::ArchiveCollisionPolicy::keepBoth, false, std::nullopt},
                  [](const std::string&) { return orvane::ArchiveCollisionPolicy::keepBoth; },
                  [&](const orvane::ArchiveJobPhase& phase) {
                    if (phase == orvane::ArchiveJobPhase::publishing()) {
                      publishing = Clock::now();
                    } else if (phase != orvane::ArchiveJobPhase::preparing() &&
                               phase != orvane::ArchiveJobPhase::inspecting()) {
                      lastProgress = Clock::now();
                      if (firstProgress == Clock::time_point{}) firstProgress = lastProgress;
                    }
                  });
  serviceTimes.push_back(secondsSince(start));
  const auto seconds = [](Clock::duration span) { return std::chrono::duration<double>(span).count(); };
  if (firstProgress != Clock::time_point{})
    phaseSplits.push_back(
        {seconds(firstProgress - start), seconds(lastProgress - firstProgress), seconds(publishing - lastProgress)});
}

std::vector<double> zoneNamedToolTimes;

void extractWithTool(bool namingZone = false) {
  const std::string destination = freshDestination();
  std::vector<std::string> command{"7zz", "x", "-y", "-bso0", "-bsp0", "-o" + destination, "--", work->file("big.zip")};
  if (namingZone) command.insert(command.begin(), {"env", "TZ=" + std::string(orvane::platform::timezone::localZoneSetting)});
  const auto start = std::chrono::steady_clock::now();
  if (orvane::bench::runTool(command, work->path()) != 0) throw std::runtime_error("7zz failed");
  (namingZone ? zoneNamedToolTimes : toolTimes).push_back(secondsSince(start));
}

void serviceAgainstTool(benchmark::State& state) {
  bool serviceFirst = true;
  for (auto _ : state) {
    try {
      if (serviceFirst) {
        extractThroughService();
        extractWithTool();
        extractWithTool(true);
      } else {
        extractWithTool(true);
        extractWithTool();
        extractThroughService();
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
    serviceFirst = !serviceFirst;
  }
}

// Where the difference goes: the inspection the service runs first, and the
// walk over the extracted tree (the final measurement with the checks).
void inspectionOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(engine()->inspect(FileURL::fileURL(work->file("big.zip")), std::nullopt));
}

void finalWalkOnly(benchmark::State& state) {
  const std::filesystem::path tree = work->path() / "tree";
  if (!std::filesystem::exists(tree) &&
      orvane::bench::runTool({"7zz", "x", "-y", "-bso0", "-bsp0", "-o" + tree.string(), "--", work->file("big.zip")},
                             work->path()) != 0)
    state.SkipWithError("7zz failed");
  const auto held = orvane::staging::HeldFolder::open(FileURL::fileURL(tree.string(), true));
  for (auto _ : state) orvane::staging::measureAndCheck(held, INT64_MAX).confirm();
}

// What the budget monitor costs the tool's run: the guarded run against the
// engine's extraction alone, in turns.
void guardedRunAgainstEngine(benchmark::State& state) {
  const FileURL archive = FileURL::fileURL(work->file("big.zip"));
  std::vector<double> guarded, bare;
  for (auto _ : state) {
    for (const bool monitored : {true, false}) {
      const FileURL into = FileURL::fileURL(freshDestination(), true);
      std::filesystem::create_directory(into.path + "/out");
      const auto held = orvane::staging::HeldFolder::open(into);
      const auto start = std::chrono::steady_clock::now();
      if (monitored)
        orvane::staging::runGuardedExtraction(*engine(), archive, held, "out", std::nullopt, INT64_MAX, [](double) {}, {})
            .confirm();
      else
        engine()->extract(archive, held.urlOf("out", true), std::nullopt, [](double) {});
      (monitored ? guarded : bare).push_back(secondsSince(start));
    }
  }
  state.counters["guarded_ms"] = median(guarded) * 1000;
  state.counters["engine_ms"] = median(bare) * 1000;
}

BENCHMARK(serviceAgainstTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(guardedRunAgainstEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(inspectionOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(finalWalkOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void printRatio(const orvane::bench::RatioReporter::Times& times) {
  (void)times;
  const double service = median(serviceTimes) * 1000;
  const double tool = median(toolTimes) * 1000;
  const double zoneNamedTool = median(zoneNamedToolTimes) * 1000;
  if (service > 0 && tool > 0)
    std::printf("median of %zu alternating rounds: service %.0f ms, 7zz x %.0f ms: ratio %.3f (goal: at most 1.15)\n",
                serviceTimes.size(), service, tool, service / tool);
  if (service > 0 && zoneNamedTool > 0)
    std::printf("against 7zz x run with the zone named as the service runs it: %.0f ms, ratio %.3f\n", zoneNamedTool,
                service / zoneNamedTool);
  // The fastest rounds: what each side takes when the machine leaves it alone.
  const auto fastest = [](const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end()) * 1000;
  };
  if (!serviceTimes.empty() && !toolTimes.empty() && !zoneNamedToolTimes.empty())
    std::printf("fastest rounds: service %.0f ms, 7zz x %.0f ms (ratio %.3f), with the zone named %.0f ms (ratio %.3f)\n",
                fastest(serviceTimes), fastest(toolTimes), fastest(serviceTimes) / fastest(toolTimes),
                fastest(zoneNamedToolTimes), fastest(serviceTimes) / fastest(zoneNamedToolTimes));
  if (!phaseSplits.empty()) {
    std::vector<double> before, during, after;
    for (const PhaseSplit& split : phaseSplits) {
      before.push_back(split.beforeProgress);
      during.push_back(split.duringProgress);
      after.push_back(split.afterProgress);
    }
    std::printf("service medians: %.0f ms to the first progress (inspection, staging, the tool's start), %.0f ms of "
                "progress, %.0f ms from the last progress to publishing (the tool's end, the final walk)\n",
                median(before) * 1000, median(during) * 1000, median(after) * 1000);
  }
  rusage self{};
  rusage children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  std::printf("peak memory: this process %ld MiB, largest child (7zz) %ld MiB\n", self.ru_maxrss / 1024,
              children.ru_maxrss / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  work.emplace("orvane-extraction-bench");
  if (orvane::bench::runTool({"/usr/bin/python3", "-c", makeArchive}, work->path()) != 0) {
    std::fprintf(stderr, "could not make the archive\n");
    return 1;
  }
  orvane::bench::RatioReporter reporter(printRatio);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  work.reset();
  return 0;
}
