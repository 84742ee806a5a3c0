// Listing an archive for a preview, against `bsdtar -tvf` on the same file in
// the same run. Both stand on libarchive; the goal is to be no slower. The
// archives (5,000 entries each: a ZIP and a tar.gz) are made at start-up by
// Python's zipfile and tarfile. bsdtar's time includes starting its process,
// which is what a user of the tool pays too.
#include <cstdio>
#include <optional>
#include <string>

#include "Archives/InProcessArchivePreviewReader.hpp"
#include "Platform/Core/TimeZone.hpp"
#include "bench/BenchSupport.hpp"

namespace {

std::optional<orvane::bench::WorkFolder> work;

constexpr const char* makeArchives = R"py(
import io, tarfile, zipfile
payload = b'orvane listing benchmark\n' * 8
with zipfile.ZipFile('listing.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(5000):
        z.writestr('folder-%02d/file-%04d.txt' % (i % 50, i), payload)
with tarfile.open('listing.tar.gz', 'w:gz') as tar:
    for i in range(5000):
        info = tarfile.TarInfo('folder-%02d/file-%04d.txt' % (i % 50, i))
        info.size = len(payload)
        tar.addfile(info, io.BytesIO(payload))
)py";

void readerListing(benchmark::State& state, const char* name) {
  const orvane::InProcessArchivePreviewReader reader(orvane::ArchivePreviewLimits(100000, 1 << 30, 60));
  const std::string path = work->file(name);
  for (auto _ : state) {
    const auto catalog = reader.read(path);
    if (catalog.entries.size() != 5000) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(catalog);
  }
}

void bsdtarListing(benchmark::State& state, const char* name) {
  for (auto _ : state)
    if (orvane::bench::runTool({"bsdtar", "-tvf", name}, work->path()) != 0) state.SkipWithError("bsdtar failed");
}

BENCHMARK_CAPTURE(readerListing, zip, "listing.zip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bsdtarListing, zip, "listing.zip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readerListing, tar_gz, "listing.tar.gz")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bsdtarListing, tar_gz, "listing.tar.gz")->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader's time over bsdtar's, per archive.
void printRatios(const orvane::bench::RatioReporter::Times& times) {
  for (const char* archive : {"zip", "tar_gz"}) {
    const double reader = orvane::bench::timeOf(times, "readerListing/" + std::string(archive));
    const double bsdtar = orvane::bench::timeOf(times, "bsdtarListing/" + std::string(archive));
    if (reader > 0 && bsdtar > 0)
      std::printf("%-7s reader %.2f ms, bsdtar -tvf %.2f ms: ratio %.2f (below 1 is faster)\n", archive, reader, bsdtar,
                  reader / bsdtar);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // As orvane does; bsdtar, started from here, gets the same zone.
  orvane::platform::timezone::nameLocalZone();
  work.emplace("orvane-listing-bench");
  if (orvane::bench::runTool({"python3", "-c", makeArchives}, work->path()) != 0) {
    std::fprintf(stderr, "could not make the archives\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  orvane::bench::RatioReporter reporter(printRatios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  work.reset();
  return 0;
}
