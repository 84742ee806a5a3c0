/*
 * Looks up a corpus folder by name and fills in either `found` or a message for skipping the test.
 */
#include "TestSupport/Corpora.hpp"

#include <gtest/gtest.h>

#include <system_error>

namespace orvane::testing {

Corpus corpus(std::string_view name) {
  Corpus result{.path = std::filesystem::path(ORVANE_CORPORA_DIR) / name};
  std::error_code error;
  // With the error code, an unreadable path counts as missing instead of throwing.
  result.found = std::filesystem::is_directory(result.path, error);
  if (result.found) return result;
  result.missing = "the test corpus " + result.path.string() +
                   " is missing (the corpora folder is set with -DORVANE_CORPORA_DIR=...)";
  // ADD_FAILURE does not leave the function, so the caller still gets its result.
  if (ORVANE_REQUIRE_CORPORA) ADD_FAILURE() << result.missing << "; this build requires it";
  return result;
}

}  // namespace orvane::testing
