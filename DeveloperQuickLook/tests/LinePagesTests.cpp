/*
 * Checks the pages made of numbered lines: code, logs and key-value files. row() and table() build
 * the expected HTML, and highlighted() takes the same frame off a one-line page so that its cases
 * compare only the content. Most tests hand text straight to a renderer; the one for long files
 * writes them to a folder and calls render(), so that the file name chooses the page. The rest
 * hold the limits on lines and bytes and the handling of NUL bytes.
 */
#include <gtest/gtest.h>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "PageTesting.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using namespace orvane::DeveloperPreviewRenderer;
using pagetest::bodyOf;
using pagetest::count;

namespace {
// The content goes in as HTML, so callers pass it escaped and with its spans in place.
std::string row(std::size_t number, std::string_view content) {
  return "<tr><td class=ln>" + std::to_string(number) + "</td><td><code>" + std::string(content) + "</code></td></tr>";
}
std::string table(std::string_view rows) {
  return "<div class=codewrap><table class=code>" + std::string(rows) + "</table></div>";
}
// The highlighted HTML of a one-line code page.
std::string highlighted(std::string_view line) {
  // The line must hold no line break: the markup between two rows would end up in the result.
  const std::string body = bodyOf(renderCode(line, "X", "t").html);
  const std::string prefix = "<div class=codewrap><table class=code><tr><td class=ln>1</td><td><code>";
  const std::string suffix = "</code></td></tr></table></div>";
  EXPECT_TRUE(body.starts_with(prefix) && body.ends_with(suffix)) << body;
  return body.substr(prefix.size(), body.size() - prefix.size() - suffix.size());
}
}  // namespace

// A string needs both its quotes on the line, so `"open` and the apostrophe in "don't" stay plain.
// Quotes pair from the left: in "it's 'q' x" the first two enclose "s " and the third is left
// alone. A backslash keeps the quote after it from ending the string.
TEST(LinePages, HighlightsStringsKeywordsAndNumbers) {
  // Keywords count only in their exact letter case. Numbers must fill a whole word, so 1_000 and
  // 12abc stay plain, while 3.14 splits at the dot into two numbers. The Arabic digit \xD9\xA3 is
  // not marked as a number.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"let name = \"a<b\"",
       "<span class=keyword>let</span> name = <span class=string>&quot;a&lt;b&quot;</span>"},
      {"s = \"a\\\"b\" + c", "s = <span class=string>&quot;a\\&quot;b&quot;</span> + c"},
      {"x = \"open", "x = &quot;open"},
      {"don't stop", "don&#39;t stop"},
      {"it's 'q' x", "it<span class=string>&#39;s &#39;</span>q&#39; x"},
      {"return Return RETURN", "<span class=keyword>return</span> Return RETURN"},
      {"3.14", "<span class=number>3</span>.<span class=number>14</span>"},
      {"0x1F 1e5 nan INF 1_000 12abc", "<span class=number>0x1F</span> <span class=number>1e5</span> "
                                       "<span class=number>nan</span> <span class=number>INF</span> 1_000 12abc"},
      {"caf\xC3\xA9 \xD9\xA3 if(x)", "caf\xC3\xA9 \xD9\xA3 <span class=keyword>if</span>(x)"},
      {"<a href='x'>&", "&lt;a href=<span class=string>&#39;x&#39;</span>&gt;&amp;"},
  };
  for (const auto& [line, html] : cases) EXPECT_EQ(highlighted(line), html) << line;
}

// n line ends make n + 1 lines: a final line end leaves a last, empty line.
TEST(LinePages, CodePageLinesAndBadge) {
  // CRLF and LF each end one line, and the CR is not shown: four line ends give five rows. The
  // empty badge comes out as TEXT.
  const auto page = renderCode("a\r\nb\n\nc\r\n", "", "notes");
  EXPECT_EQ(bodyOf(page.html), table(row(1, "a") + row(2, "b") + row(3, "") + row(4, "c") + row(5, "")));
  EXPECT_FALSE(page.wasTruncated);
  EXPECT_EQ(pagetest::headerOf(page.html), "<header><span class=badge>TEXT</span><h1>notes</h1></header>");
  EXPECT_EQ(bodyOf(renderCode("", "TXT", "t").html), table(row(1, "")));
  EXPECT_EQ(bodyOf(renderCode("x", "TXT", "t").html), table(row(1, "x")));
  EXPECT_EQ(bodyOf(renderCode("\n", "TXT", "t").html), table(row(1, "") + row(2, "")));
}

// Every kind of file the line pages show, through the dispatch: the first
// 20,000 lines are shown, and the banner says when a line past them holds
// something; a final empty line is shown when it fits and hides nothing
// when it does not.
TEST(LinePages, LongFilesShowTheirFirstLines) {
  orvane::testing::TemporaryDirectory folder;
  struct Case {
    std::size_t lines;  // of "x"
    bool finalBreak;
    std::size_t rows;
    bool lastRowEmpty;
    bool truncated;
  };
  // 19,999 lines with a final break fill 20,000 rows, the last one empty. With 20,000 lines the
  // empty row would be number 20,001; it is left out, but the page does not count as cut. From
  // 20,001 lines on, text is hidden and the banner appears.
  constexpr Case cases[] = {
      {19'999, false, 19'999, false, false}, {19'999, true, 20'000, true, false},
      {20'000, false, 20'000, false, false}, {20'000, true, 20'000, false, false},
      {20'001, false, 20'000, false, true},  {20'001, true, 20'000, false, true},
      {250'000, false, 20'000, false, true}, {250'000, true, 20'000, false, true},
  };
  // Some of these files are known by their extension and others, such as Makefile and Dockerfile,
  // by their whole name.
  const char* names[] = {"big.log",  "c.yaml", "c.toml", "notes.txt",  "s.py",  "x.xml",
                         "conf.ini", ".env",   "Makefile", "Dockerfile"};
  for (const auto& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < c.lines; ++i) text += "x\n";
    // Each line was written with its break, so removing one character leaves a text that ends in
    // "x".
    if (!c.finalBreak) text.pop_back();
    for (const char* name : names) {
      const std::string label = std::string(name) + ": " + std::to_string(c.lines) + (c.finalBreak ? " ended" : "");
      const auto page = render(folder.write(name, text));
      EXPECT_EQ(page.wasTruncated, c.truncated) << label;
      const std::string body = bodyOf(page.html);
      EXPECT_EQ(body.starts_with(truncationBanner), c.truncated) << label;
      EXPECT_EQ(count(body, "<td class=ln>"), c.rows) << label;
      const std::string last = "<td class=ln>" + std::to_string(c.rows) + "</td><td><code>";
      EXPECT_NE(body.find(last + (c.lastRowEmpty ? "</code>" : "x</code>")), std::string::npos) << label;
    }
  }
}

// A line of quotes makes nineteen times its size in spans: the page stops
// within its byte bound (64 MiB of body), mid-line if need be, with the
// banner.
TEST(LinePages, PagesAreBoundedByTheirBytes) {
  // 12,582,912 bytes is maximumDataBytes, the largest file a page is made from. On a code page two
  // double quotes become an empty string span of 19 + 12 + 7 = 38 bytes, which would turn 12 MiB
  // into 228 MiB.
  const std::string quotes(12'582'912, '\'');
  const std::string doubleQuotes(12'582'912, '"');
  for (const auto& page : {renderCode(quotes, "PY", "q.py"), renderCode("a\n" + quotes + "\nz", "PY", "q.py"),
                           renderCode(doubleQuotes, "PY", "q.py"), renderKeyValue(quotes, ':', "q.yaml"),
                           renderLog(std::string(12'582'912, '<'), "q.log")}) {
    EXPECT_TRUE(page.wasTruncated);
    EXPECT_LE(bodyOf(page.html).size(), (64u << 20) + 1024);
    EXPECT_TRUE(bodyOf(page.html).starts_with(std::string(truncationBanner) + "<div class=codewrap>"));
    // Even a page cut in the middle of a line must close its table and document.
    EXPECT_TRUE(page.html.ends_with("</table></div></body></html>"));
    // Only the second page has a "z", after its long line; nothing behind the cut may be shown.
    EXPECT_EQ(page.html.find(">z<"), std::string::npos);
  }
}

// HTML allows no NUL in a page: a browser would drop it without a trace.
TEST(LinePages, NULBytesShowAsReplacementCharacters) {
  // The length of 12 keeps the NULs, which would otherwise end the text after "k". The four stand
  // after a key's letter, inside a string, before plain text and alone on the last line. Each must
  // become one U+FFFD, the bytes EF BF BD.
  const std::string text("k\0: \"\0\" \0x\n\0", 12);
  for (const auto& page : {renderCode(text, "TXT", "t.txt"), renderLog(text, "t.log"), renderKeyValue(text, ':', "t.yaml"),
                           renderKeyValue(text, '=', "t.toml")}) {
    EXPECT_EQ(page.html.find('\0'), std::string::npos) << page.title;
    EXPECT_EQ(count(page.html, "\xEF\xBF\xBD"), 4u) << page.title;
  }
}

// Levels are found in either letter case and inside longer words, so "TERRORS" is an error. The
// gravest one wins over the first one: "WARN then ERROR" is an error line. "fatal" counts as error
// and "trace" as debug, while "Information" stays normal.
TEST(LinePages, LogLevels) {
  const auto page = renderLog("WARN then ERROR\nwarning: x\nTERRORS\nfatal\ntrace <x>\nInformation\n", "a.log");
  const auto levelRow = [](std::string_view level, std::size_t n, std::string_view text) {
    return "<tr class='" + std::string(level) + "'><td class=ln>" + std::to_string(n) + "</td><td><code>" +
           std::string(text) + "</code></td></tr>";
  };
  EXPECT_EQ(bodyOf(page.html), table(levelRow("error", 1, "WARN then ERROR") + levelRow("warn", 2, "warning: x") +
                                     levelRow("error", 3, "TERRORS") + levelRow("error", 4, "fatal") +
                                     levelRow("debug", 5, "trace &lt;x&gt;") + levelRow("normal", 6, "Information") +
                                     levelRow("normal", 7, "")));
  EXPECT_EQ(pagetest::headerOf(page.html), "<header><span class=badge>LOG</span><h1>a.log</h1></header>");
}

// The key runs up to the separator and keeps its spaces, as in "  name" and "a ". A line without
// the separator stays plain, and quoted values are escaped but not highlighted as strings.
TEST(LinePages, KeyValuePages) {
  const auto yaml = renderKeyValue("  name: x\n- item\n<k>: 'v'", ':', "c.yaml");
  EXPECT_EQ(bodyOf(yaml.html), table(row(1, "<span class=key>  name</span>: x") + row(2, "- item") +
                                     row(3, "<span class=key>&lt;k&gt;</span>: &#39;v&#39;")));
  EXPECT_EQ(pagetest::headerOf(yaml.html), "<header><span class=badge>YAML</span><h1>c.yaml</h1></header>");
  const auto toml = renderKeyValue("a = \"b\"\n[section]", '=', "c.toml");
  EXPECT_EQ(bodyOf(toml.html), table(row(1, "<span class=key>a </span>= &quot;b&quot;") + row(2, "[section]")));
  EXPECT_EQ(pagetest::headerOf(toml.html), "<header><span class=badge>TOML</span><h1>c.toml</h1></header>");
}
