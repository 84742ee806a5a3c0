/*
 * Checks the JSON page: the exact HTML of small trees, the spelling of numbers, the refusal of
 * malformed or too deeply nested text, and the limit on page size. treeOf() renders a text and
 * returns the body of a page that must not be cut, while failures go through renderErrorOf().
 * Large documents are built in loops, in one test together with the page they should give. The
 * corpus test instead renders files by path and takes the expected outcome from their names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "TestSupport/Corpora.hpp"
#include "PageTesting.hpp"

using namespace orvane;
using namespace orvane::DeveloperPreviewRenderer;
using pagetest::bodyOf;
using pagetest::count;
using Kind = RenderError::Kind;

namespace {
// A cut page fails here, so callers can compare the result with a complete tree. The title is part
// of the header, which bodyOf() leaves out.
std::string treeOf(std::string_view json) {
  const auto document = renderJSON(json, "t.json");
  EXPECT_FALSE(document.wasTruncated);
  return bodyOf(document.html);
}
}  // namespace

// Members are sorted by the bytes of their keys, so "B" (0x42) comes before "a" (0x61), and array
// elements use their index as key. The number in a summary counts direct children only: [1, [2,
// [3]]] shows 2. The root and the containers directly in it are open; the next level down has
// "<details >", which is closed.
TEST(JSONPage, RendersTheTreeByteForByte) {
  const std::pair<const char*, const char*> cases[] = {
      {"42", "<div class=tree><span class=number>42</span></div>"},
      {"\"hi\"", "<div class=tree><span class=string>\"hi\"</span></div>"},
      {"null", "<div class=tree><span class=null>null</span></div>"},
      {"{}", "<div class=tree><details open><summary>{ 0 }</summary></details></div>"},
      {"[]", "<div class=tree><details open><summary>[ 0 ]</summary></details></div>"},
      {R"({"b":1,"a":"x","B":null})",
       "<div class=tree><details open><summary>{ 3 }</summary>"
       "<div class=node><span class=key>B</span>: <span class=null>null</span></div>"
       "<div class=node><span class=key>a</span>: <span class=string>\"x\"</span></div>"
       "<div class=node><span class=key>b</span>: <span class=number>1</span></div>"
       "</details></div>"},
      {"[1, [2, [3]]]",
       "<div class=tree><details open><summary>[ 2 ]</summary>"
       "<div class=node><span class=key>[0]</span>: <span class=number>1</span></div>"
       "<div class=node><details open><summary><span class=key>[1]</span>: [ 2 ]</summary>"
       "<div class=node><span class=key>[0]</span>: <span class=number>2</span></div>"
       "<div class=node><details ><summary><span class=key>[1]</span>: [ 1 ]</summary>"
       "<div class=node><span class=key>[0]</span>: <span class=number>3</span></div>"
       "</details></div></details></div></details></div>"},
      // Booleans are words, not 1 and 0.
      {"[true,false]",
       "<div class=tree><details open><summary>[ 2 ]</summary>"
       "<div class=node><span class=key>[0]</span>: <span class=number>true</span></div>"
       "<div class=node><span class=key>[1]</span>: <span class=number>false</span></div>"
       "</details></div>"},
      {R"({"<k href='x'>&\"":"\"'<b>&amp;"})",
       "<div class=tree><details open><summary>{ 1 }</summary>"
       "<div class=node><span class=key>&lt;k href=&#39;x&#39;&gt;&amp;&quot;</span>: "
       "<span class=string>\"&quot;&#39;&lt;b&gt;&amp;amp;\"</span></div></details></div>"},
      // The last of duplicate keys wins.
      {R"({"a":1,"a":2})",
       "<div class=tree><details open><summary>{ 1 }</summary>"
       "<div class=node><span class=key>a</span>: <span class=number>2</span></div></details></div>"},
  };
  for (const auto& [json, tree] : cases) EXPECT_EQ(treeOf(json), tree) << json;

  const auto page = renderJSON("{}", "x.json");
  EXPECT_EQ(pagetest::headerOf(page.html), "<header><span class=badge>JSON</span><h1>x.json</h1></header>");
  EXPECT_EQ(page.title, "x.json");
}

// Integers keep all their digits, up to 18446744073709551615 (2^64 - 1) and down to
// -9223372036854775808 (-2^63), where a double would round many of their neighbours. Numbers with
// a fraction or an exponent lose needless zeros, so 1.0 reads 1. Plain digits are kept for
// 1700000000.0, though 1.7e+09 would be shorter, while 1e20 is written with its exponent.
TEST(JSONPage, NumbersInTheirShortestForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"2.5", "2.5"}, {"1.0", "1"}, {"1e2", "100"}, {"-7", "-7"}, {"0.1", "0.1"},
      {"18446744073709551615", "18446744073709551615"}, {"-9223372036854775808", "-9223372036854775808"},
      {"1e100", "1e+100"}, {"1.5e-7", "1.5e-07"}, {"1e5", "100000"}, {"100000.0", "100000"},
      {"1700000000.0", "1700000000"}, {"-2.0e3", "-2000"}, {"1e20", "1e+20"},
  };
  for (const auto& [json, text] : cases)
    EXPECT_EQ(treeOf(json), std::string("<div class=tree><span class=number>") + text + "</span></div>") << json;
}

TEST(JSONPage, MalformedDocumentsFail) {
  // The first text has a length of 5 to keep its NUL: a parser that stopped there would see the
  // valid "[1]". Trailing commas, comments and single quotes are extensions that some parsers
  // accept. The last text holds the byte 0xFF, which never occurs in UTF-8.
  const std::string_view documents[] = {std::string_view("[1]\0[", 5), "[1,]", "{\"a\":1,}", "// c\n{}", "/* c */ 1", "", "{", "[1] x", "'a'", "\"\xFF\""};
  for (const auto json : documents)
    EXPECT_EQ(pagetest::renderErrorOf([&] { renderJSON(json, "t.json"); }), Kind::malformedJSON) << json;
}

TEST(JSONPage, NestingDepthIsBounded) {
  // Each opening bracket counts as one level, the innermost empty array too: nested(2) is "[[]]".
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(renderJSON(nested(maximumJSONDepth), "t.json"));
  EXPECT_EQ(pagetest::renderErrorOf([&] { renderJSON(nested(maximumJSONDepth + 1), "t.json"); }), Kind::malformedJSON);
  // Far deeper than any stack: refused, not a crash.
  EXPECT_EQ(pagetest::renderErrorOf([&] { renderJSON(nested(3'000'000), "t.json"); }), Kind::malformedJSON);
}

TEST(JSONPage, PagesAreBoundedByTheirBytes) {
  // Twelve MiB of tiny values would give a page of hundreds of MB: cut.
  std::string json = "[0";
  // A value takes two bytes of text but about 82 bytes of page, so these 4 MB of JSON would make a
  // page of about 165 MB.
  const std::size_t values = 2'000'000;
  json.reserve(values * 2 + 2);
  for (std::size_t i = 1; i < values; ++i) json += ",0";
  json += ']';
  const auto document = renderJSON(json, "big.json");
  EXPECT_TRUE(document.wasTruncated);
  const std::string body = bodyOf(document.html);
  // The summary still gives the full 2,000,000 although the page shows fewer nodes.
  EXPECT_TRUE(body.starts_with(std::string(truncationBanner) + "<div class=tree><details open><summary>[ " +
                               std::to_string(values) + " ]</summary>"));
  // The 4096 bytes leave room for what stands around the nodes. The lower bound on nodes below
  // catches a cut that comes far too early.
  EXPECT_LE(document.html.size(), maximumJSONPageBytes + 4096);
  EXPECT_GT(count(body, "<div class=node>"), 500'000u);

  // The cut part is still parsed: a malformed tail fails the page.
  json.back() = ',';
  // The comma has replaced the closing bracket, so the array never ends. The fault lies behind the
  // point where the page was cut.
  EXPECT_EQ(pagetest::renderErrorOf([&] { renderJSON(json, "big.json"); }), Kind::malformedJSON);

  // An ordinary API document of far more values is shown whole.
  std::string records = "[";
  for (int i = 0; i < 150'000; ++i)
    records += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"name\":\"user " + std::to_string(i) +
               "\",\"active\":true,\"score\":12.5}";
  records += "]";
  const auto whole = renderJSON(records, "records.json");
  EXPECT_FALSE(whole.wasTruncated);
  // Each record makes five nodes, its own and one for each of its four members: 150,000 * 5 =
  // 750,000.
  EXPECT_EQ(count(whole.html, "<div class=node>"), 750'000u);
  EXPECT_GT(records.size(), 8'000'000u);
}

// The tree is given back as a large page is written past it. Inside an array
// written in order, each object's members come in key order, not in the
// order of the file ("z" first in the file, last on the page): a node given
// back before it is written would read as zeros and change the page.
TEST(JSONPage, ALargePageIsWholeWhileItsTreeIsGivenBack) {
  constexpr int records = 1'000, numbers = 250;
  // Writes one array twice, as JSON text and as the HTML it should give, so the two cannot drift
  // apart. The arrays lie two levels below the root, hence the closed "<details >".
  const auto numberArray = [&](std::string& json, std::string& page, std::string_view key, int first) {
    json += "\"" + std::string(key) + "\":[";
    page += "<div class=node><details ><summary><span class=key>" + std::string(key) + "</span>: [ " +
            std::to_string(numbers) + " ]</summary>";
    for (int j = 0; j < numbers; ++j) {
      const std::string n = std::to_string(first + j);
      json += (j ? "," : "") + n;
      page += "<div class=node><span class=key>[" + std::to_string(j) + "]</span>: <span class=number>" + n +
              "</span></div>";
    }
    json += "]";
    page += "</details></div>";
  };
  std::string json = "[", expected = "<div class=tree><details open><summary>[ " + std::to_string(records) + " ]</summary>";
  for (int i = 0; i < records; ++i) {
    std::string z, zPage, a, aPage;
    // Record i takes its numbers from i * 10,000 for "z" and from 5,000 above that for "a". With
    // 250 numbers in each array no value occurs twice, so a node read from the wrong place changes
    // the page.
    numberArray(z, zPage, "z", i * 10'000);
    numberArray(a, aPage, "a", i * 10'000 + 5'000);
    json += std::string(i ? "," : "") + "{" + z + "," + a + ",\"m\":\"r" + std::to_string(i) + "\"}";
    expected += "<div class=node><details open><summary><span class=key>[" + std::to_string(i) + "]</span>: { 3 }</summary>" +
                aPage + "<div class=node><span class=key>m</span>: <span class=string>\"r" + std::to_string(i) +
                "\"</span></div>" + zPage + "</details></div>";
  }
  json += "]";
  expected += "</details></div>";
  // The 1,000 records hold 500,000 numbers at about 84 bytes of page each, some 42 MB and just
  // over this bar. Fewer records or numbers would fail here.
  ASSERT_GT(expected.size(), 40u << 20) << "many times the size at which the tree is given back";
  EXPECT_EQ(treeOf(json), expected);
}

// The prefix of a file name states the outcome: y_ must be accepted, n_ must be refused, and i_ is
// left to the parser, so either result passes.
TEST(JSONPage, JSONTestSuiteCorpus) {
  const auto suite = orvane::testing::corpus("json-test-suite");
  if (!suite.found) GTEST_SKIP() << suite.missing;
  const std::filesystem::path corpus = suite.path / "test_parsing";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  std::size_t accepted = 0, rejected = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    bool rendered = false;
    try {
      const auto document = render(entry.path().string());
      rendered = document.html.find("<div class=tree>") != std::string::npos;
    } catch (const RenderError& error) {
      if (name.starts_with("n_") || name.starts_with("i_")) {
        // Some corpus files are not valid text at all, so a refusal may name the encoding instead
        // of the JSON.
        EXPECT_TRUE(error.kind() == Kind::malformedJSON || error.kind() == Kind::unsupportedEncoding);
      } else {
        ADD_FAILURE() << error.what();
      }
    }
    if (name.starts_with("y_")) {
      EXPECT_TRUE(rendered);
      accepted += rendered;
    }
    if (name.starts_with("n_")) {
      EXPECT_FALSE(rendered);
      rejected += !rendered;
    }
  }
  // Without these counts an empty or incomplete folder would pass, since the loop would have
  // little or nothing to check.
  EXPECT_GT(accepted, 90u);
  EXPECT_GT(rejected, 180u);
}
