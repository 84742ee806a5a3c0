#pragma once
// Outside test material (the JSON and Markdown suites) stays outside the
// repository, in the folder the build names (ORVANE_CORPORA_DIR, by default
// "../shared/corpora" beside the source tree). Without it the tests that read
// it are skipped with a message naming the folder; a build that requires it
// (ORVANE_REQUIRE_CORPORA, on in CI) fails them instead, so CI never quietly
// skips them.
//
//   const auto markdown = testing::corpus("markdown");
//   if (!markdown.found) GTEST_SKIP() << markdown.missing;
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::testing {

struct Corpus {
  std::filesystem::path path;  // "<corpora folder>/<name>", found or not
  bool found = false;
  std::string missing;         // why it was not found, naming the folder
};

// The corpus `name`. When it is missing and the build requires the corpora,
// the running test has already failed when this returns.
Corpus corpus(std::string_view name);

}  // namespace orvane::testing
