// Sending and draining the request queue, against the bare file-system work
// underneath it in the same folder in the same run: N = 10,000 files
// written, renamed and deleted. A queue that never loses a request must
// flush each one to disk before it becomes visible, and the folder after the
// rename that made it visible, so the table also shows the bare work with
// the file's flush alone and with both flushes, the floor of any durable
// queue; the difference between the two is the folder flush's cost.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "RequestMailbox/RequestQueue.hpp"
#include "bench/BenchSupport.hpp"

namespace {

// ORVANE_BENCH_COUNT=N gives a quicker run with fewer requests.
const int requestCount = std::getenv("ORVANE_BENCH_COUNT") ? std::atoi(std::getenv("ORVANE_BENCH_COUNT")) : 10'000;
std::optional<orvane::bench::WorkFolder> work;

orvane::IPCRequest sampleRequest(int i) {
  orvane::FinderActionContext context;
  context.target = "/Users/someone/Documents/Projects";
  context.selection = {"/Users/someone/Documents/Projects/report-" + std::to_string(i) + ".pdf",
                       "/Users/someone/Documents/Projects/photo-" + std::to_string(i) + ".jpg"};
  context.source = orvane::FinderActionContext::Source::itemsContextMenu;
  return orvane::IPCRequest(orvane::platform::Uuid::random(), orvane::platform::Date::now(),
                            orvane::FinderAction::copyPaths, context);
}

// A fresh, empty folder for one iteration (made outside the timing).
std::string freshFolder(benchmark::State& state) {
  state.PauseTiming();
  static int counter = 0;
  const auto folder = work->path() / ("run-" + std::to_string(counter++));
  std::filesystem::create_directories(folder);
  state.ResumeTiming();
  return folder.string();
}

void mailboxSendThenDrain(benchmark::State& state) {
  for (auto _ : state) {
    const orvane::RequestQueue queue(freshFolder(state));
    for (int i = 0; i < requestCount; ++i) queue.send(sampleRequest(i));
    int handled = 0;
    const auto report = queue.processPending(orvane::platform::Date::now(), [&](const orvane::IPCRequest&) { ++handled; });
    if (report.processed != requestCount || handled != requestCount) state.SkipWithError("not every request was handled");
  }
  state.SetItemsProcessed(state.iterations() * requestCount);
}

// How much of a durable send the bare baseline does.
enum class Flush {
  none,        // write and rename
  file,        // the file's bytes reach the disk before the rename
  fileAndFolder,  // and the rename itself too, as the queue's send does
};

// Write, rename and delete N files of a request's size, flushing as asked.
void bareFiles(benchmark::State& state, Flush flush) {
  const std::string payload = sampleRequest(0).encoded();
  for (auto _ : state) {
    const std::string folder = freshFolder(state);
    const int folderFD = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> names;
    names.reserve(requestCount);
    for (int i = 0; i < requestCount; ++i) {
      const std::string name = folder + "/" + std::to_string(i);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (::write(fd, payload.data(), payload.size()) != static_cast<ssize_t>(payload.size()))
        state.SkipWithError("write failed");
      if (flush != Flush::none) ::fsync(fd);
      ::close(fd);
      names.push_back(name + ".json");
      ::rename(name.c_str(), names.back().c_str());
      if (flush == Flush::fileAndFolder) ::fsync(folderFD);
    }
    for (const auto& name : names) ::unlink(name.c_str());
    ::close(folderFD);
  }
  state.SetItemsProcessed(state.iterations() * requestCount);
}

BENCHMARK(mailboxSendThenDrain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(bareFiles, plain, Flush::none)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(bareFiles, flushed, Flush::file)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(bareFiles, flushedWithFolder, Flush::fileAndFolder)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The queue's time over each bare baseline.
void printRatios(const orvane::bench::RatioReporter::Times& times) {
  const double queue = orvane::bench::timeOf(times, "mailboxSendThenDrain");
  for (const auto& [name, time] : times)
    if (name.starts_with("bareFiles/") && queue > 0 && time > 0)
      std::printf("send+drain %d requests %.1f ms, %s %.1f ms: ratio %.2f\n", requestCount, queue, name.c_str(), time,
                  queue / time);
}

}  // namespace

int main(int argc, char** argv) {
  work.emplace("orvane-mailbox-bench");
  benchmark::Initialize(&argc, argv);
  orvane::bench::RatioReporter reporter(printRatios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  work.reset();
  return 0;
}
