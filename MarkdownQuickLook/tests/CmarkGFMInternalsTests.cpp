// The parser's reaches into cmark-gfm hold only for the version they were read
// from, and the replaced function only helps when the library calls it.
#include <gtest/gtest.h>

#include <cmark-gfm_version.h>

#include "MarkdownQuickLook/CmarkGFMInternals_p.hpp"
#include "MarkdownQuickLook/MarkdownDocument_p.hpp"

namespace orvane {
namespace {

// The build checks the headers against the pinned version; the library the
// process loaded must be the one those headers describe.
TEST(CmarkGFMInternals, TheLoadedLibraryIsTheOneTheHeadersDescribe) {
  EXPECT_EQ(cmark_version(), CMARK_GFM_VERSION);
  EXPECT_STREQ(cmark_version_string(), CMARK_GFM_VERSION_STRING);
}

// Were the library to call its own function (built with its symbols bound
// inside it, or linked in whole), parses on other threads could clear the
// table characters in the middle of this one's inline pass again.
TEST(CmarkGFMInternals, TheLibraryCallsTheReplacedFunction) {
  const auto before = cmarkgfm::inlinePassesBegun();
  ASSERT_TRUE(MarkdownDocument::parse("|a|\n|-|\n|b|\n"));
  EXPECT_GT(cmarkgfm::inlinePassesBegun(), before);
}

}  // namespace
}  // namespace orvane
