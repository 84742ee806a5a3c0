// Reading a 100,000-line `ls -l` directory listing into entries, against awk
// extracting the same names from the same file in the same run. The listing
// is written at start-up in the shape GNU ls gives (owner and group columns,
// times and years, names with spaces, non-ASCII names, links). awk's time
// includes starting its process, which is what a user of the tool pays too;
// ours includes reading the file. Peak memory of both is printed at the end.
#include <sys/resource.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "Platform/Files/FileOperations.hpp"
#include "RemoteConnections/RemoteDirectoryListing.hpp"
#include "bench/BenchSupport.hpp"

namespace {

constexpr int lineCount = 100'000;
constexpr const char* listingName = "listing.txt";
std::optional<orvane::bench::WorkFolder> work;
std::size_t expectedEntries = 0;

// Every name after the eighth column of a line that is not a link or the total.
constexpr const char* awkProgram =
    R"(/^total/ || /^l/ { next } { sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, ""); print })";

std::string makeListing() {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::ostringstream out;
  out << "total " << lineCount * 4 << "\n";
  for (int i = 0; i < lineCount; ++i) {
    const bool folder = i % 7 == 0, link = i % 50 == 0;
    out << (link ? "lrwxrwxrwx" : folder ? "drwxr-xr-x" : "-rw-r--r--") << ' ' << (folder ? 2 : 1) << " owner staff "
        << (folder ? 4096 : i * 37 % 1000003) << ' ' << months[i % 12] << ' ' << (i % 28 + 1 < 10 ? " " : "")
        << i % 28 + 1 << ' ' << (i % 3 ? "12:30" : " 2023") << ' ';
    if (link)
      out << "link " << i << " -> target";
    else if (i % 5 == 0)
      out << "Photos \xC3\xA9t\xC3\xA9 " << i << ".jpg";
    else
      out << "file-" << i << (folder ? "" : ".txt");
    out << '\n';
    if (!link) ++expectedEntries;
  }
  return out.str();
}

std::string readListing() { return orvane::platform::FileOperations::standard().readRegularFile(work->file(listingName), 1 << 30); }

void parseListing(benchmark::State& state) {
  for (auto _ : state) {
    const auto entries = orvane::RemoteDirectoryListing::entries(readListing());
    if (entries.size() != expectedEntries) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(entries);
  }
}

void awkNames(benchmark::State& state) {
  for (auto _ : state)
    if (orvane::bench::runTool({"awk", awkProgram, listingName}, work->path()) != 0) state.SkipWithError("awk failed");
}

BENCHMARK(parseListing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(awkNames)->Unit(benchmark::kMillisecond)->UseRealTime();

// GNU time reports the peak of awk alone: a child spawned straight from this
// program would count this program's memory as its own until it execs.
std::string awkPeakKiB() {
  const std::string report = work->file("awk-peak.txt");
  if (orvane::bench::runTool({"/usr/bin/time", "-f", "%M", "-o", report, "awk", awkProgram, listingName}, work->path()) != 0)
    return "(not measured: /usr/bin/time failed)";
  std::string text = orvane::platform::FileOperations::standard().readRegularFile(report, 4096);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void printRatio(const orvane::bench::RatioReporter::Times& times) {
  const double ours = orvane::bench::timeOf(times, "parseListing");
  const double awk = orvane::bench::timeOf(times, "awkNames");
  if (ours > 0 && awk > 0)
    std::printf("%d lines: entries %.2f ms, awk %.2f ms: ratio %.2f (below 1 is faster)\n", lineCount, ours, awk,
                ours / awk);
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf("peak memory: this program %ld KiB (the listing, its entries and the benchmark), awk %s KiB\n",
              self.ru_maxrss, awkPeakKiB().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  work.emplace("orvane-remote-listing-bench");
  work->write(listingName, makeListing());
  benchmark::Initialize(&argc, argv);
  orvane::bench::RatioReporter reporter(printRatio);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  work.reset();
  return 0;
}
