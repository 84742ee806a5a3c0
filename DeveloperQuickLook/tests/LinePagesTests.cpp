#include <gtest/gtest.h>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "PageTesting.hpp"

using namespace orvane;
using namespace orvane::DeveloperPreviewRenderer;
using pagetest::bodyOf;

namespace {
std::string row(std::size_t number, std::string_view content) {
  return "<tr><td class=ln>" + std::to_string(number) + "</td><td><code>" + std::string(content) + "</code></td></tr>";
}
std::string table(std::string_view rows) {
  return "<div class=codewrap><table class=code>" + std::string(rows) + "</table></div>";
}
// The highlighted HTML of a one-line code page.
std::string highlighted(std::string_view line) {
  const std::string body = bodyOf(renderCode(line, "X", "t").html);
  const std::string prefix = "<div class=codewrap><table class=code><tr><td class=ln>1</td><td><code>";
  const std::string suffix = "</code></td></tr></table></div>";
  EXPECT_TRUE(body.starts_with(prefix) && body.ends_with(suffix)) << body;
  return body.substr(prefix.size(), body.size() - prefix.size() - suffix.size());
}
}  // namespace

TEST(LinePages, HighlightsStringsKeywordsAndNumbers) {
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

TEST(LinePages, CodePageLinesAndBadge) {
  const auto page = renderCode("a\r\nb\n\nc\n", "", "notes");
  EXPECT_EQ(bodyOf(page.html), table(row(1, "a") + row(2, "b") + row(3, "") + row(4, "c")));
  EXPECT_EQ(pagetest::headerOf(page.html), "<header><span class=badge>TEXT</span><h1>notes</h1></header>");
  EXPECT_EQ(bodyOf(renderCode("", "TXT", "t").html), table(row(1, "")));
  EXPECT_EQ(bodyOf(renderCode("x", "TXT", "t").html), bodyOf(renderCode("x\n", "TXT", "t").html));
}

TEST(LinePages, LineLimitCountsAFinalLineEndAsEndingTheLastLine) {
  std::string text;
  for (std::size_t i = 1; i <= maximumCodeLines; ++i) text += "line\n";
  const auto exact = renderCode(text, "TXT", "t");
  EXPECT_FALSE(exact.wasTruncated);
  EXPECT_NE(exact.html.find(row(maximumCodeLines, "line") + "</table>"), std::string::npos);

  const auto over = renderLog(text + "last", "t.log");
  EXPECT_TRUE(over.wasTruncated);
  EXPECT_TRUE(bodyOf(over.html).starts_with(std::string(truncationBanner) + "<div class=codewrap>"));
  EXPECT_EQ(over.html.find("last"), std::string::npos);
}

// A line of quotes makes eighteen times its size in spans: the page stops
// within its byte bound, mid-line if need be, with the banner.
TEST(LinePages, PagesAreBoundedByTheirBytes) {
  const std::string quotes(12'582'912, '\'');
  for (const auto& page : {renderCode(quotes, "PY", "q.py"), renderCode("a\n" + quotes + "\nz", "PY", "q.py"),
                           renderKeyValue(quotes, ':', "q.yaml"), renderLog(std::string(12'582'912, '<'), "q.log")}) {
    EXPECT_TRUE(page.wasTruncated);
    EXPECT_LT(page.html.size(), 80u << 20);
    EXPECT_TRUE(bodyOf(page.html).starts_with(std::string(truncationBanner) + "<div class=codewrap>"));
    EXPECT_TRUE(page.html.ends_with("</table></div></body></html>"));
    EXPECT_EQ(page.html.find(">z<"), std::string::npos);
  }
}

TEST(LinePages, LogLevels) {
  const auto page = renderLog("WARN then ERROR\nwarning: x\nTERRORS\nfatal\ntrace <x>\nInformation\n", "a.log");
  const auto levelRow = [](std::string_view level, std::size_t n, std::string_view text) {
    return "<tr class='" + std::string(level) + "'><td class=ln>" + std::to_string(n) + "</td><td><code>" +
           std::string(text) + "</code></td></tr>";
  };
  EXPECT_EQ(bodyOf(page.html), table(levelRow("error", 1, "WARN then ERROR") + levelRow("warn", 2, "warning: x") +
                                     levelRow("error", 3, "TERRORS") + levelRow("error", 4, "fatal") +
                                     levelRow("debug", 5, "trace &lt;x&gt;") + levelRow("normal", 6, "Information")));
  EXPECT_EQ(pagetest::headerOf(page.html), "<header><span class=badge>LOG</span><h1>a.log</h1></header>");
}

TEST(LinePages, KeyValuePages) {
  const auto yaml = renderKeyValue("  name: x\n- item\n<k>: 'v'", ':', "c.yaml");
  EXPECT_EQ(bodyOf(yaml.html), table(row(1, "<span class=key>  name</span>: x") + row(2, "- item") +
                                     row(3, "<span class=key>&lt;k&gt;</span>: &#39;v&#39;")));
  EXPECT_EQ(pagetest::headerOf(yaml.html), "<header><span class=badge>YAML</span><h1>c.yaml</h1></header>");
  const auto toml = renderKeyValue("a = \"b\"\n[section]", '=', "c.toml");
  EXPECT_EQ(bodyOf(toml.html), table(row(1, "<span class=key>a </span>= &quot;b&quot;") + row(2, "[section]")));
  EXPECT_EQ(pagetest::headerOf(toml.html), "<header><span class=badge>TOML</span><h1>c.toml</h1></header>");
}
