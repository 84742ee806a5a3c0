// Previewing Markdown in process, against the `cmark-gfm` program rendering
// the same file to HTML with the same extensions and options, in the same run
// (the whole-process comparison, with peak memory, is compare_processes.py).
// A small preview beside large ones shows that parses do not wait for one
// another. The inputs on which cmark-gfm's time or memory explodes are
// previewed too, each of which must stay near a second.
#include <atomic>
#include <cstdio>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "MarkdownQuickLook/PreviewProvider.hpp"
#include "bench/BenchSupport.hpp"

namespace {

// Times Markdown previews made in this process and sets the ordinary document against a cmark-gfm
// process. main writes every input into the shared work folder and registers a benchmark that
// holds only the file's name, so the files must be there before the run starts. The same preview
// routine serves the ordinary document and the pathological ones, differing in whether a
// plain-text fallback counts as a failure. A separate benchmark measures a small preview with and
// without a second thread that keeps previewing the ordinary file.
std::optional<orvane::bench::WorkFolder> work;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// About 2 MiB of the Markdown people write: sections of prose with inline
// markup and links, lists, a table, a code block and a quote.
std::string ordinaryDocument() {
  std::string doc = "---\ntitle: Benchmark\nauthor: Orvane\n---\n";
  // The size is tested before each section is added, so the document ends up to one section past 2
  // MiB. The running number keeps the headings, links and code from being identical.
  for (int i = 0; doc.size() < 2 * 1024 * 1024; ++i) {
    const std::string n = std::to_string(i);
    doc += "## Section " + n + ": design notes\n\n"
           "The preview reads the file, decodes it and renders a *safe* page. Each section "
           "mentions a [reference](https://example.com/docs/" + n + ") and an `inline_code(" + n + ")` "
           "call, some **strong text**, a ~~removed~~ word and \"quoted\" phrases -- it's typical.\n"
           "A second line of the same paragraph continues the thought with ordinary words.\n\n"
           "- first item with a [link](#section-" + n + ")\n- second item\n  - nested item\n"
           "- [x] a finished task\n- [ ] an open task\n\n"
           "1. step one\n2. step two\n\n"
           "| Name | Value | Notes |\n|------|------:|-------|\n| alpha | " + n + " | first |\n"
           "| beta | 2 | second |\n| gamma | 3 | third |\n\n"
           "```cpp\nint answer(int x) {\n  return x * " + n + "; // a comment\n}\n```\n\n"
           "> A quoted remark with _emphasis_ and a trailing note.\n\n"
           "![diagram](images/diagram-" + n + ".png)\n\n";
  }
  return doc;
}

void preview(benchmark::State& state, const char* name, bool mustRenderInFull) {
  // One provider serves all iterations, so creating it is not part of the measured time.
  orvane::PreviewProvider provider;
  const std::string path = work->file(name);
  for (auto _ : state) {
    auto reply = orvane::platform::requestPreview(provider, {path});
    benchmark::DoNotOptimize(reply.data());
    // The raw-markdown class marks a page that shows the source as plain text, which would be
    // quick to make and would flatter the ratio. The search runs inside the timed loop and is part
    // of the reported time.
    if (mustRenderInFull && reply.data().find("class=\"raw-markdown\"") != std::string::npos)
      state.SkipWithError("shown as plain text");
  }
}

// A small preview while large ones parse in another thread: parses no longer
// take turns, so it stays in milliseconds.
void smallBesideLarge(benchmark::State& state, bool besideLarge) {
  // The worker holds references to this flag and to the other locals, so it must be joined before
  // the function returns.
  std::atomic<bool> stop = false;
  std::thread large;
  if (besideLarge)
    large = std::thread([&] {
      // Each thread has its own provider, so the two share no provider object.
      orvane::PreviewProvider provider;
      while (!stop) benchmark::DoNotOptimize(orvane::platform::requestPreview(provider, {work->file("ordinary.md")}).data());
    });
  orvane::PreviewProvider provider;
  for (auto _ : state) benchmark::DoNotOptimize(orvane::platform::requestPreview(provider, {work->file("small.md")}).data());
  // The worker looks at the flag only between previews, so the join can wait for one whole large
  // preview. That wait falls after the timed loop. In the run without a worker the thread is not
  // joinable and the join is skipped.
  stop = true;
  if (large.joinable()) large.join();
}

// Each iteration starts a new process, so its start-up is part of the time, while the preview it
// is compared with pays none.
void cmarkGFM(benchmark::State& state, const char* name) {
  const std::string path = work->file(name);
  for (auto _ : state)
    if (orvane::bench::runTool({"cmark-gfm", "--smart", "--sourcepos", "-e", "table", "-e", "strikethrough", "-e", "tasklist", path},
                                  work->path()) != 0)
      state.SkipWithError("cmark-gfm failed");
}

const std::vector<std::pair<std::string, std::string>>& pathologicalInputs() {
  // Built once, on the first call. Each name becomes both a file name and a benchmark name. The
  // two table shapes strain opposite rules: a short row is padded to the header's width, so 5,000
  // rows of "w" under 1,000 columns stand for 5 million cells from 10,000 bytes, while the
  // 40,000-cell row lies under a two-column header and its excess cells are dropped.
  static const std::vector<std::pair<std::string, std::string>> inputs{
      {"gt_12MiB", std::string(12'582'912, '>')},
      {"table_1000_columns_5000_lines",
       "|" + repeat("a|", 1000) + "\n|" + repeat("-|", 1000) + "\n" + repeat("w\n", 5000)},
      {"row_of_40000_cells", "|a|b|\n|-|-|\n|" + repeat("c|", 40'000) + "\n"},
      {"table_20000_columns", "|" + repeat("a|", 20'000) + "\n|" + repeat("-|", 20'000) + "\n|" + repeat("b|", 20'000)},
      {"nested_strong_emphasis", repeat("*a **a ", 65'000) + "b" + repeat(" a** a*", 65'000)},
      {"emphasis_closers", repeat("a_ ", 65'000)},
      {"link_openers", repeat("[a", 65'000)},
      {"image_link_pattern", repeat("![[]()", 160'000)},
      {"nested_brackets", std::string(50'000, '[') + "a" + std::string(50'000, ']')},
      {"nested_block_quotes", repeat("> ", 50'000) + "a"},
      {"backticks", [] {
         // A code span closes only at a backtick run of the same length, and the runs here have
         // lengths 1 to 4,999, each used once, so none ever finds its partner. The text comes to
         // 12,502,499 bytes, just under 12 MiB.
         std::string s;
         for (int i = 1; i < 5000; ++i) s += "e" + std::string(static_cast<std::size_t>(i), '`');
         return s;
       }()},
      {"unclosed_links", repeat("[a](<b", 30'000)},
      {"table_control_characters", "|a|b|\n|-|-|\n" + repeat("|\x01\x02|\x0b|\n", 50'000)},
      {"many_references", [] {
         // 50,000 definitions with different labels, then 50,000 uses of the single label 7, so
         // each use is a lookup in a large table.
         std::string s;
         for (int i = 0; i < 50'000; ++i) s += "[" + std::to_string(i) + "]: u\n";
         return s + repeat("[7] ", 50'000);
       }()},
      {"smart_quotes", repeat("'\"", 1'000'000)},
      {"nested_ordered_lists", repeat("1. ", 1'000'000) + "a"},
  };
  return inputs;
}

void printRatio(const orvane::bench::RatioReporter::Times& times) {
  // These names must match the ones registered in main.
  const double ours = orvane::bench::timeOf(times, "preview/ordinary");
  const double theirs = orvane::bench::timeOf(times, "cmarkGFM/ordinary");
  if (ours > 0 && theirs > 0)
    std::printf("ordinary 2 MiB in process: preview %.1f ms, cmark-gfm process %.1f ms: ratio %.2f\n", ours, theirs,
                ours / theirs);
  // Both runs preview the same small file, so a large gap between them would mean that it waits
  // for the other thread's parse.
  const double alone = orvane::bench::timeOf(times, "preview/small_alone");
  const double beside = orvane::bench::timeOf(times, "preview/small_beside_large");
  if (alone > 0 && beside > 0)
    std::printf("small preview: %.2f ms alone, %.2f ms beside large ones (goal: milliseconds)\n", alone, beside);
}

}  // namespace

int main(int argc, char** argv) {
  work.emplace("orvane-markdown-bench");
  work->write("ordinary.md", ordinaryDocument());
  benchmark::RegisterBenchmark("preview/ordinary", preview, "ordinary.md", true)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("cmarkGFM/ordinary", cmarkGFM, "ordinary.md")->Unit(benchmark::kMillisecond)->UseRealTime();
  work->write("small.md", "# Notes\n\nA *small* document with a [link](https://example.com) and `code`.\n");
  benchmark::RegisterBenchmark("preview/small_alone", smallBesideLarge, false)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("preview/small_beside_large", smallBesideLarge, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // Passing false accepts a plain-text page for these inputs: what counts is that the preview ends
  // in reasonable time. Three fixed iterations keep the 16 inputs to 48 timed previews in all.
  for (const auto& [name, text] : pathologicalInputs()) {
    work->write(name + ".md", text);
    // The benchmark keeps only the pointer and runs after this loop has ended, so the file name is
    // put on the heap and stays there until the process exits. A temporary string would be gone by
    // then.
    benchmark::RegisterBenchmark(("preview/" + name).c_str(), preview, (new std::string(name + ".md"))->c_str(), false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  }
  benchmark::Initialize(&argc, argv);
  orvane::bench::RatioReporter reporter(printRatio);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  work.reset();
  return 0;
}
