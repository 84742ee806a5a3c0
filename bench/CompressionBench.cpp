// Compressing a folder of 20,000 files (200 MB) to ZIP through the archive
// service, against `7zz a` of the same folder with the same command line, in
// the same run. The service adds the staging folder, the check of the
// finished archive (a listing of its 20,000 entries) and the move into place;
// the goal is at most 1.1 times the tool's own time. Half of each file is
// random (as photos and archives are), half is text.
//
// The sides alternate for several rounds and the fastest round of each counts,
// so that a busy machine slows both alike instead of whichever ran when it
// was busiest.
//
// The service runs the tool with the time zone named (TZ=:/etc/localtime when
// the environment names none), which spares the tool a look at the zone file
// for every file time it converts. A third side runs the tool that way by
// hand, so that the service's own cost shows apart from what that saves.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Archives/ArchiveService.hpp"
#include "Archives/SevenZipAdapter.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Platform/Core/TimeZone.hpp"
#include "bench/BenchSupport.hpp"

namespace {

using orvane::platform::FileURL;
constexpr int rounds = 6;

constexpr const char* makeFolder = R"py(
import os
os.makedirs('out', exist_ok=True)
text = (b'orvane compression benchmark, line of ordinary text\n' * 100)[:5000]
for i in range(20000):
    folder = 'photos/set-%03d' % (i // 200)
    os.makedirs(folder, exist_ok=True)
    with open('%s/file-%05d.dat' % (folder, i), 'wb') as f:
        f.write(os.urandom(5000) + text)
)py";

template <class Work>
double secondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  orvane::bench::WorkFolder work("orvane-compression-bench");
  if (orvane::bench::runTool({"python3", "-c", makeFolder}, work.path()) != 0) {
    std::fprintf(stderr, "could not make the folder\n");
    return 1;
  }
  // The tool as the product finds it: beside this executable, in bin/.
  const auto engine = std::make_shared<orvane::SevenZipEngine>(orvane::SevenZipEngine::detect(
      {}, FileURL::fileURL(std::filesystem::read_symlink("/proc/self/exe").string(), false)));
  const orvane::ArchiveService service(engine, orvane::platform::FileAccessCoordinator());
  const orvane::ArchiveCompressionRequest request{{FileURL::fileURL(work.file("photos"), true)},
                                                  FileURL::fileURL(work.file("out"), true), "service",
                                                  orvane::ArchiveCreationFormat::zip, std::nullopt};
  // The service's own command line for the same job, run as a user runs it.
  std::vector<std::string> command{engine->installation().executableURL.path};
  for (const auto& argument : orvane::SevenZipAdapter::compressArguments(
           work.file("out/tool.zip"), {work.file("photos")}, orvane::ArchiveCreationFormat::zip, std::nullopt))
    command.push_back(argument);

  std::vector<std::string> zoneNamedCommand{"env", "TZ=" + std::string(orvane::platform::timezone::localZoneSetting)};
  zoneNamedCommand.insert(zoneNamedCommand.end(), command.begin(), command.end());

  std::vector<double> toolTimes, zoneNamedToolTimes, serviceTimes, packTimes, checkTimes;
  const auto runTool = [&](const std::vector<std::string>& line, std::vector<double>& times) {
    times.push_back(secondsOf([&] {
      if (orvane::bench::runTool(line, work.path(), true) != 0) std::fprintf(stderr, "7zz failed\n");
    }));
    std::filesystem::remove(work.file("out/tool.zip"));
  };
  const auto runService = [&] {
    FileURL published;
    // When the engine starts packing and when the check of its archive starts.
    std::chrono::steady_clock::time_point packing, checking;
    const auto onPhase = [&](const orvane::ArchiveJobPhase& phase) {
      if (phase == orvane::ArchiveJobPhase::running(0) && packing == std::chrono::steady_clock::time_point{})
        packing = std::chrono::steady_clock::now();
      if (phase == orvane::ArchiveJobPhase::inspecting()) checking = std::chrono::steady_clock::now();
    };
    serviceTimes.push_back(secondsOf([&] { published = service.compress(request, onPhase); }));
    packTimes.push_back(std::chrono::duration<double>(checking - packing).count());
    checkTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - checking).count());
    std::filesystem::remove(published.path);
  };
  // The order turns round by round, so that neither side always follows the
  // removal of the other's archive.
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      runTool(command, toolTimes);
      runTool(zoneNamedCommand, zoneNamedToolTimes);
      runService();
    } else {
      runService();
      runTool(zoneNamedCommand, zoneNamedToolTimes);
      runTool(command, toolTimes);
    }
  }

  const double tool = *std::min_element(toolTimes.begin(), toolTimes.end());
  const double viaService = *std::min_element(serviceTimes.begin(), serviceTimes.end());
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  std::printf("20,000 files, 200 MB to ZIP, fastest of %d rounds each\n", rounds);
  std::printf("  7zz a     %.0f ms\n  service   %.0f ms\n  ratio     %.3f (goal: at most 1.1)\n", tool * 1000,
              viaService * 1000, viaService / tool);
  const double zoneNamedTool = *std::min_element(zoneNamedToolTimes.begin(), zoneNamedToolTimes.end());
  std::printf("  7zz a with the zone named as the service runs it: %.0f ms, ratio %.3f\n", zoneNamedTool * 1000,
              viaService / zoneNamedTool);
  std::printf("  of which packing %.0f ms, checking and publishing %.0f ms (fastest rounds)\n",
              *std::min_element(packTimes.begin(), packTimes.end()) * 1000,
              *std::min_element(checkTimes.begin(), checkTimes.end()) * 1000);
  std::printf("peak memory: this process %ld KiB, largest 7zz %ld KiB\n", self.ru_maxrss, children.ru_maxrss);
  return 0;
}
