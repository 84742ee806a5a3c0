// The developer preview's two text pages that see the largest files, against
// outside tools on the same file in the same run:
//   - the JSON page of a 10 MiB document (API-like records), against
//     `python3 -m json.tool` and, when installed, `jq .`, both writing to
//     /dev/null;
//   - the table page of a 10 MiB CSV (about 8,000 wide rows, so every tool reads
//     the whole file: the page keeps 10,000 rows), against Python's csv
//     module reading every row.
// It also shows the page size of the worst JSON case (12 MiB of tiny values),
// which the node cap keeps near 40 MB instead of about 500 MB.
// The page's time includes reading and decoding the file, as a preview does;
// the tools' times include starting their process, as a user pays it too.
// The goal is to be faster than each tool.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "DeveloperQuickLook/DeveloperPreviewRenderer.hpp"
#include "bench/BenchSupport.hpp"

namespace {

std::optional<orvane::bench::WorkFolder> work;
bool haveJq = false;

constexpr std::size_t targetBytes = 10 * 1024 * 1024;

std::string jsonDocument() {
  std::string json = "[";
  for (std::size_t i = 0; json.size() < targetBytes - 400; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) json += ",\n";
    json += "{\"id\":" + n + ",\"name\":\"User " + n + "\",\"email\":\"user" + n +
            "@example.com\",\"active\":" + (i % 3 ? "true" : "false") + ",\"score\":" + std::to_string(i % 1000) +
            ".25,\"tags\":[\"alpha\",\"beta <" + n + ">\"],\"address\":{\"city\":\"Hanoi\",\"zip\":\"" + n +
            "\"},\"bio\":\"Writes code & reviews \\\"pull requests\\\"; likes long walks, strong coffee and "
            "well-escaped HTML.\"}";
  }
  return json + "]\n";
}

std::string csvDocument() {
  std::string csv;
  for (int c = 0; c < 24; ++c) csv += (c ? "," : "") + std::string("column ") + std::to_string(c);
  csv += "\n";
  for (std::size_t row = 0; csv.size() < targetBytes - 2000; ++row) {
    for (int c = 0; c < 24; ++c) {
      if (c) csv += ',';
      if (c % 5 == 0) {
        csv += "\"quoted, with \"\"quotes\"\" and <tags> in row " + std::to_string(row) + "\"";
      } else {
        csv += "value-" + std::to_string(row) + "-" + std::to_string(c) + "-lorem-ipsum-dolor-sit-amet-consectetur";
      }
    }
    csv += "\n";
  }
  return csv;
}

// The worst case for page size within the 12 MiB limit: about six million
// one-byte values. Uncapped, each would cost some 80 bytes of page.
std::string tinyValues() {
  std::string json = "[0";
  while (json.size() < 12 * 1024 * 1024 - 2) json += ",0";
  return json + "]";
}

void page(benchmark::State& state, const char* name) {
  const std::string path = work->file(name);
  bool truncated = false;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto document = orvane::DeveloperPreviewRenderer::render(path);
    truncated = document.wasTruncated;
    bytes = document.html.size();
    benchmark::DoNotOptimize(document);
  }
  state.counters["pageMB"] = static_cast<double>(bytes) / 1e6;
  state.counters["truncated"] = truncated ? 1 : 0;
}

void tool(benchmark::State& state, std::vector<std::string> arguments) {
  for (auto _ : state)
    if (orvane::bench::runTool(arguments, work->path(), true) != 0) state.SkipWithError("the tool failed");
}

constexpr const char* pythonCSV =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='') as f:\n"
    "    rows = sum(1 for _ in csv.reader(f))\n";

// The page's time over each tool's.
void printRatios(const orvane::bench::RatioReporter::Times& times) {
  auto ratio = [&](const char* what, const char* ours, const char* other, const char* theirs) {
    const double a = orvane::bench::timeOf(times, ours), b = orvane::bench::timeOf(times, theirs);
    if (a > 0 && b > 0)
      std::printf("%-9s %8.1f ms, %-20s %8.1f ms: ratio %.2f (below 1 is faster)\n", what, a, other, b, a / b);
  };
  ratio("JSON page", "page/json", "python3 -m json.tool", "tool/json_tool");
  ratio("JSON page", "page/json", "jq .", "tool/jq");
  ratio("CSV page", "page/csv", "python3 csv.reader", "tool/python_csv");
}

}  // namespace

int main(int argc, char** argv) {
  work.emplace("orvane-developer-bench");
  work->write("records.json", jsonDocument());
  work->write("wide.csv", csvDocument());
  work->write("tiny.json", tinyValues());
  work->write("read_csv.py", pythonCSV);
  haveJq = orvane::bench::runTool({"jq", "--version"}, work->path(), true) == 0;

  benchmark::RegisterBenchmark("page/json", page, "records.json")->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("tool/json_tool", tool,
                               std::vector<std::string>{"python3", "-m", "json.tool", "records.json"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  if (haveJq)
    benchmark::RegisterBenchmark("tool/jq", tool, std::vector<std::string>{"jq", ".", "records.json"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RegisterBenchmark("page/json_tiny_values", page, "tiny.json")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("page/csv", page, "wide.csv")->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("tool/python_csv", tool,
                               std::vector<std::string>{"python3", "read_csv.py", "wide.csv"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  benchmark::Initialize(&argc, argv);
  orvane::bench::RatioReporter reporter(printRatios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  work.reset();
  return 0;
}
