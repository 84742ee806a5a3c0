// The typed Markdown tree: what nodes report, the table spans, walking a
// deep tree, parsing from many threads on first use, and a lent buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "MarkdownQuickLook/MarkdownDocument_p.hpp"
#include "TestSupport/Programs.hpp"

extern char** environ;

namespace orvane {
namespace {

using Kind = MarkdownDocument::Kind;

// The default limits with time to spare: sanitizer builds on a busy machine
// run many times slower than a preview does.
MarkdownParseLimits unhurried() {
  MarkdownParseLimits limits;
  limits.maximumParseTime = std::chrono::minutes(5);
  return limits;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The kinds in document order, as one line: "document paragraph text ...".
std::string kinds(const MarkdownDocument& d) {
  static constexpr const char* names[] = {
      "document", "blockQuote", "codeBlock", "customBlock", "heading", "thematicBreak", "htmlBlock", "listItem",
      "orderedList", "unorderedList", "paragraph", "inlineCode", "customInline", "emphasis", "image", "inlineHTML",
      "lineBreak", "link", "softBreak", "strong", "text", "strikethrough", "table", "tableHead", "tableBody",
      "tableRow", "tableCell"};
  std::string out;
  d.walk(
      d.root(),
      [&](MarkdownDocument::NodeID id) {
        if (!out.empty()) out += ' ';
        out += names[static_cast<int>(d.node(id).kind)];
        return true;
      },
      [](MarkdownDocument::NodeID) {});
  return out;
}

TEST(MarkdownDocument, NodesReportTheirFields) {
  auto d = MarkdownDocument::parse("## T\n\n```swift x\ncode\n```\n\n5. [a](u \"t\") ![i]() `c`\n- [x] done\n");
  ASSERT_TRUE(d);
  EXPECT_EQ(kinds(*d),
            "document heading text codeBlock orderedList listItem paragraph link text text image text text "
            "inlineCode unorderedList listItem paragraph text");
  for (MarkdownDocument::NodeID id = 0; id < d->nodeCount(); ++id) {
    const auto& n = d->node(id);
    switch (n.kind) {
      case Kind::heading: EXPECT_EQ(n.level, 2); break;
      case Kind::codeBlock:
        EXPECT_EQ(d->literal(id), "code\n");
        EXPECT_EQ(d->info(id), "swift x");
        break;
      case Kind::orderedList: EXPECT_EQ(n.start, 5u); break;
      case Kind::link:
        EXPECT_EQ(d->destination(id), "u");
        EXPECT_EQ(d->title(id), "t");
        break;
      case Kind::image:
        EXPECT_EQ(d->destination(id), std::nullopt);
        EXPECT_EQ(d->title(id), std::nullopt);
        EXPECT_EQ(d->plainText(id), "i");
        break;
      case Kind::listItem:
        if (d->node(n.parent).kind == Kind::unorderedList) EXPECT_EQ(n.checkbox, MarkdownDocument::Checkbox::checked);
        else EXPECT_EQ(n.checkbox, MarkdownDocument::Checkbox::none);
        break;
      default: break;
    }
  }
}

TEST(MarkdownDocument, TablesGetHeadBodyAndSpans) {
  auto d = MarkdownDocument::parse("| a | b | c |\n|---|---|---|\n| x || y |\n| ^ | z | ^ |\n");
  ASSERT_TRUE(d);
  EXPECT_EQ(kinds(*d),
            "document table tableHead tableCell text tableCell text tableCell text tableBody tableRow tableCell text "
            "tableCell tableCell text tableRow tableCell tableCell text tableCell");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (MarkdownDocument::NodeID id = 0; id < d->nodeCount(); ++id)
    if (d->node(id).kind == Kind::tableCell && !d->node(id).inHead)
      spans.emplace_back(d->node(id).spans.column, d->node(id).spans.row);
  EXPECT_EQ(spans, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 2}, {0, 1}, {1, 2}, {1, 0}, {1, 1}, {1, 0}}));
}

// A dense 4 MB document: about a million nodes, as many as a 12 MiB page of
// ordinary prose, fits the parser's memory budget.
TEST(MarkdownDocument, LargeOrdinaryDocumentFitsTheBudget) {
  std::string section =
      "## Section\n\nSome *text* with a [link](https://example.com) and `code`, \"quotes\" and it's fine.\n\n"
      "- item one\n- item two with **bold**\n\n| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n"
      "```cpp\nint main() { return a[0] < b[1] && c; }\n```\n\n> quoted \"text\" [ref]\n\n";
  std::string source;
  while (source.size() < 4'000'000) source += section;
  auto d = MarkdownDocument::parse(source, unhurried());
  ASSERT_TRUE(d);
  EXPECT_GT(d->nodeCount(), 500'000u);
}

// A caller's buffer lent to the parse comes back empty with its capacity,
// whether the parse succeeds or is given up, and the parser working in it
// makes the same tree as without it.
TEST(MarkdownDocument, ALentBufferComesBackEmptyAndChangesNothing) {
  const std::string source = repeat("# T\n\nSome *text*, a [link](u \"t\") and `code` -- it's \"fine\".\n\n"
                                    "| a | b |\n|---|---|\n| x || y |\n| ^ | z |\n\n", 3000);
  std::string scratch;
  scratch.reserve(source.size() * 2);
  const std::size_t capacity = scratch.capacity();
  ASSERT_GT(MarkdownDocument::scratchUsed(capacity), 0u);
  auto lent = MarkdownDocument::parse(source, unhurried(), &scratch);
  EXPECT_TRUE(scratch.empty());
  EXPECT_EQ(scratch.capacity(), capacity);
  auto alone = MarkdownDocument::parse(source, unhurried());
  ASSERT_TRUE(lent && alone);
  EXPECT_EQ(kinds(*lent), kinds(*alone));
  ASSERT_EQ(lent->nodeCount(), alone->nodeCount());
  for (MarkdownDocument::NodeID id = 0; id < alone->nodeCount(); ++id) {
    ASSERT_EQ(lent->literal(id), alone->literal(id)) << id;
    ASSERT_EQ(lent->title(id), alone->title(id)) << id;
  }

  MarkdownParseLimits tight = unhurried();
  tight.maximumParserBytes = 2u << 20;
  EXPECT_FALSE(MarkdownDocument::parse(source, tight, &scratch));
  EXPECT_TRUE(scratch.empty());
  EXPECT_EQ(scratch.capacity(), capacity);
}

// What the parser makes, not what the text looks like, is what costs: with
// smart punctuation every "-" and "." is a node of its own, every line of a
// paragraph a line break. Past its bytes or its time the parse is given up,
// and the memory it held is released (the sanitizer build checks for leaks).
TEST(MarkdownDocument, ParseGivesUpPastItsBudget) {
  MarkdownParseLimits tight = unhurried();
  tight.maximumParserBytes = 16u << 20;
  for (const std::string& source : {repeat("a-", 500'000), repeat("a.", 500'000), repeat("a\n", 500'000),
                                    repeat("> ", 500'000), repeat("- a\n", 200'000)})
    EXPECT_FALSE(MarkdownDocument::parse(source, tight)) << source.substr(0, 8);
  EXPECT_TRUE(MarkdownDocument::parse(repeat("a-", 1000), tight));

  MarkdownParseLimits hasty = unhurried();
  hasty.maximumParseTime = std::chrono::steady_clock::duration::zero();
  EXPECT_FALSE(MarkdownDocument::parse(repeat("a *b* c\n", 100'000), hasty));
  // A parse given up halfway leaves the parser usable for the next one.
  auto d = MarkdownDocument::parse("a ~~b~~ | c\n|-|-|\n", unhurried());
  ASSERT_TRUE(d);
  EXPECT_EQ(kinds(*d).find("strikethrough") != std::string::npos, true);
}

// Every link to a reference definition repeats its destination: a long one
// used many times would make the tree (and the page) many times the file.
TEST(MarkdownDocument, AReferenceUsedManyTimesDoesNotMultiplyTheDocument) {
  const std::string definition = "[r]: http://example.com/" + std::string(100'000, 'a') + "\n\n";
  EXPECT_FALSE(MarkdownDocument::parse(definition + repeat("[r] ", 100), unhurried()));
  auto few = MarkdownDocument::parse(definition + repeat("[r] ", 3), unhurried());
  ASSERT_TRUE(few);
  EXPECT_EQ(kinds(*few).find("link") != std::string::npos, true);
}

TEST(MarkdownDocument, WalksMillionsDeepWithoutRecursion) {
  std::string emphasis;
  for (int i = 0; i < 100'000; ++i) emphasis += "*a **a ";
  emphasis += "b";
  for (int i = 0; i < 100'000; ++i) emphasis += " a** a*";
  auto d = MarkdownDocument::parse(emphasis, unhurried());
  ASSERT_TRUE(d);
  std::size_t depth = 0, deepest = 0;
  d->walk(
      d->root(), [&](MarkdownDocument::NodeID) { deepest = std::max(deepest, ++depth); return true; },
      [&](MarkdownDocument::NodeID) { --depth; });
  EXPECT_GT(deepest, 200'000u);
  EXPECT_EQ(depth, 0u);
}

// The parser's extension registration and its table of special characters
// are process-wide: parses from many threads at once, the first ones of a
// process among them, must all see tables and strikethrough. Run in a fresh
// process so that the first use is really the first.
TEST(MarkdownDocument, FirstUseFromManyThreads) {
  if (std::getenv("ORVANE_MARKDOWN_FIRST_USE")) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&] {
        for (int round = 0; round < 50; ++round) {
          auto d = MarkdownDocument::parse("|a|\n|-|\n|b|\n\n~~s~~ - [x] t\n");
          if (d && kinds(*d).find("table") != std::string::npos && kinds(*d).find("strikethrough") != std::string::npos)
            ++good;
        }
      });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good, 8 * 50);
    return;
  }
  std::vector<std::string> environment{"ORVANE_MARKDOWN_FIRST_USE=1"};
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  const auto child = orvane::testing::runProgram(
      {orvane::testing::selfExecutable(), "--gtest_filter=MarkdownDocument.FirstUseFromManyThreads"},
      {.environment = environment});
  EXPECT_EQ(child.status, 0) << child.output;
}

// A parse given up on one thread, in the middle of its inline pass, leaves
// the parses of other threads seeing tables and strikethrough.
TEST(MarkdownDocument, AParseGivenUpBesideOthersLeavesThemWhole) {
  MarkdownParseLimits tight = unhurried();
  tight.maximumParserBytes = 4u << 20;
  std::atomic<bool> stop{false};
  std::atomic<int> given{0};
  std::thread spoiler([&] {
    const std::string heavy = "|a|b|\n|-|-|\n" + repeat("x ~~y~~ a-b ", 200'000);
    do given += !MarkdownDocument::parse(heavy, tight);
    while (!stop);
  });
  int good = 0;
  for (int round = 0; round < 400; ++round) {
    auto d = MarkdownDocument::parse("|a|\n|-|\n|b|\n\n~~s~~\n", unhurried());
    good += d && kinds(*d).find("table") != std::string::npos && kinds(*d).find("strikethrough") != std::string::npos;
  }
  stop = true;
  spoiler.join();
  EXPECT_GT(given, 0);
  EXPECT_EQ(good, 400);
}
}  // namespace
}  // namespace orvane
