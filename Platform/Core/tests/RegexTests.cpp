#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Core/Regex.hpp"

using orvane::platform::Regex;
using orvane::platform::RegexError;

TEST(Regex, FullMatchIsAnchoredAndCapturesByByteOffset) {
  const Regex smb(R"(^(\S.*?)\s{2,}(Disk|Printer|Device|Pipe)\s*(.*)$)");
  const std::string line = "M\xC3\xA4rz Daten   Disk      Team share";  // "März Daten"
  const auto match = smb.fullMatch(line);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(line, 1), "M\xC3\xA4rz Daten");
  EXPECT_EQ(match->group(line, 2), "Disk");
  EXPECT_EQ(match->group(line, 3), "Team share");
  EXPECT_FALSE(smb.fullMatch("Sharename       Type      Comment"));

  // Full match needs the whole text even without anchors in the pattern.
  const Regex digits(R"(\d+)");
  EXPECT_TRUE(digits.matchesWhole("123"));
  EXPECT_FALSE(digits.matchesWhole("123a"));
  EXPECT_TRUE(digits.contains("a123"));
}

TEST(Regex, UnicodeClassesAndPerCharacterDot) {
  struct Case {
    const char* pattern;
    std::string text;
    bool whole;
  };
  const std::vector<Case> cases = {
      {R"(\w+)", "M\xC3\xA4r", true},               // ä is a word character
      {R"(\d)", "\xD9\xA3", true},                   // ARABIC-INDIC DIGIT THREE
      {R"(\s)", "\xE2\x80\x83", true},               // EM SPACE
      {R"(.)", "\xE2\x82\xAC", true},                // one code point, three bytes
      {R"(...)", "\xE2\x82\xAC", false},             // not per byte
      {R"(a.b)", "a\nb", false},                     // dot skips line breaks
      {R"(ABC)", "abc", false},                      // case-sensitive by default
  };
  for (const auto& c : cases) EXPECT_EQ(Regex(c.pattern).matchesWhole(c.text), c.whole) << c.pattern;
}

TEST(Regex, CaseInsensitiveSearchFindsTheSuffix) {
  const Regex suffix("(?:[-_ ]?(?:part)?\\d{1,4})$", {.caseInsensitive = true});
  const std::string name = "Backup Part2";
  const auto match = suffix.firstMatch(name);
  ASSERT_TRUE(match);
  EXPECT_EQ(name.substr(0, match->groups[0]->begin), "Backup");
  EXPECT_FALSE(suffix.firstMatch("Backup"));
}

TEST(Regex, OptionalGroupThatTookNoPartIsAbsent) {
  const Regex r("(a)?(b)");
  const auto match = r.fullMatch("b");
  ASSERT_TRUE(match);
  EXPECT_FALSE(match->group("b", 1));
  EXPECT_EQ(match->group("b", 2), "b");
  EXPECT_FALSE(match->group("b", 7));
}

TEST(Regex, InvalidPatternThrows) {
  EXPECT_THROW(Regex("(unclosed"), RegexError);
}

TEST(Regex, RunawayMatchCountsAsNoMatch) {
  // Catastrophic backtracking before the real match at the end: without a
  // limit this takes astronomically long; with one it is "no match".
  const Regex evil("(a+)+b|c", {.timeLimit = 20});
  const std::string text = std::string(40, 'a') + "c";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(evil.firstMatch(text));
  EXPECT_TRUE(evil.firstMatch("aaac"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  // Deep backtracking state exceeds the stack limit instead of the process stack.
  const Regex deep("(a|b)*c", {.stackLimit = 4096});
  EXPECT_FALSE(deep.matchesWhole(std::string(100000, 'a') + "c"));
}

TEST(Regex, LongLineAndIllFormedUTF8AreHandled) {
  const Regex fence(R"(```\s*\{)");
  std::string big(2'000'000, 'x');
  big += "```  {r}";
  EXPECT_TRUE(fence.contains(big));
  EXPECT_FALSE(fence.contains(std::string(2'000'000, '`')));
  EXPECT_TRUE(Regex("a.b").matchesWhole("a\xFF" "b"));  // a stray byte reads as U+FFFD
}

TEST(Regex, SharedPatternAcrossThreads) {
  const Regex r(R"((\d+)-(\d+))");
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string text = std::to_string(i) + "-" + std::to_string(t);
        const auto m = r.fullMatch(text);
        if (m && m->group(text, 2) == std::to_string(t)) ++ok[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(ok[t], 200);
}
