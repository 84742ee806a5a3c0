// Listing an archive for a preview, against `bsdtar -tvf` on the same file in
// the same run. Both stand on libarchive; the goal is to be no slower. The
// archives (5,000 entries each: a ZIP and a tar.gz) are made at start-up by
// Python's zipfile and tarfile. bsdtar's time includes starting its process,
// which is what a user of the tool pays too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Archives/InProcessArchivePreviewReader.hpp"

extern char** environ;

namespace {

std::filesystem::path workFolder;

int run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
  const std::string path = (workFolder / name).string();
  for (auto _ : state) {
    const auto catalog = reader.read(path);
    if (catalog.entries.size() != 5000) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(catalog);
  }
}

void bsdtarListing(benchmark::State& state, const char* name) {
  for (auto _ : state)
    if (run({"bsdtar", "-tvf", name}) != 0) state.SkipWithError("bsdtar failed");
}

BENCHMARK_CAPTURE(readerListing, zip, "listing.zip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bsdtarListing, zip, "listing.zip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readerListing, tar_gz, "listing.tar.gz")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bsdtarListing, tar_gz, "listing.tar.gz")->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the usual table, then the reader's time over bsdtar's per archive.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* archive : {"zip", "tar_gz"}) {
      const double reader = times_["readerListing/" + std::string(archive) + "/real_time"];
      const double bsdtar = times_["bsdtarListing/" + std::string(archive) + "/real_time"];
      if (reader > 0 && bsdtar > 0)
        std::printf("%-7s reader %.2f ms, bsdtar -tvf %.2f ms: ratio %.2f (below 1 is faster)\n", archive, reader, bsdtar,
                    reader / bsdtar);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-listing-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  workFolder = pattern;
  int status = run({"python3", "-c", makeArchives});
  if (status == 0) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
  } else {
    std::fprintf(stderr, "could not make the archives\n");
  }
  std::error_code ignored;
  std::filesystem::remove_all(workFolder, ignored);
  return status == 0 ? 0 : 1;
}
