// The whole Markdown page: its frame, front matter, notices and the
// degraded form for documents the parser cannot take safely.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "MarkdownQuickLook/MarkdownPageStyle_p.hpp"
#include "MarkdownQuickLook/MarkdownPreviewRenderer.hpp"
#include "TestSupport/Corpora.hpp"

namespace orvane {
namespace {

// Renders whole pages and compares the parts between known markers, so these tests depend on the
// exact whitespace of the page frame as well as on its content. The frame has two slots between
// the header and the article, first the notices and then the front matter box, and the helpers cut
// the page at those places. Later tests push hostile or huge sources through the same entry point
// and check that a complete page still comes back, either rendered or as escaped plain text. The
// last one runs the specification's examples when the corpus is available.
std::string between(const std::string& html, std::string_view open, std::string_view close) {
  auto begin = html.find(open);
  // A marker value instead of an empty string lets a caller tell an absent element from one that
  // is present but empty.
  if (begin == std::string::npos) return "<missing>";
  begin += open.size();
  // If the closing marker is absent, the count becomes huge and `substr` stops at the end of the
  // page, so the failure message shows everything that follows.
  return html.substr(begin, html.find(close, begin) - begin);
}

std::string article(const std::string& html) { return between(html, "<article>", "</article>"); }
// Starts at the notice slot, so with no notice the result begins with the newline and four spaces
// that separate the two slots. The expected text in FrontMatterBoxAndBody includes them.
std::string frontMatter(const std::string& html) { return between(html, "</header>\n    ", "\n    <article>"); }

TEST(MarkdownPreviewRenderer, EmptySourceGivesTheWholeFrame) {
  MarkdownPreview preview = MarkdownPreviewRenderer::render("", "a<&b>.md");
  // The file name appears twice, in the title and in the header, and must be escaped in both. The
  // two lines holding just four spaces are the empty notice and front matter slots.
  std::string expected =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n  <meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1\">\n  <meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; img-src cid:; style-src 'unsafe-inline'; script-src 'none'; connect-src "
      "'none'; media-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'\">\n"
      "  <title>a&lt;&amp;b&gt;.md</title>\n  <style>" +
      std::string(markdownPageStyle) +
      "</style>\n</head>\n<body>\n  <main>\n    <header class=\"document-header\">\n      <span "
      "class=\"file-badge\">MARKDOWN</span>\n      <span class=\"file-name\">a&lt;&amp;b&gt;.md</span>\n    "
      "</header>\n    \n    \n    <article></article>\n  </main>\n</body>\n</html>";
  EXPECT_EQ(preview.html, expected);
  EXPECT_TRUE(preview.attachments.empty());
}

TEST(MarkdownPreviewRenderer, FrontMatterBoxAndBody) {
  // The quotes around the value are dropped, and the block is removed before parsing. Left in, its
  // `---` lines would turn into Markdown structure in the article.
  auto html = MarkdownPreviewRenderer::render("---\ntitle: \"Hello\"\n---\n# Doc", "a.md").html;
  EXPECT_EQ(frontMatter(html),
            "\n    <section class=\"front-matter\"><div class=\"section-label\">FRONT MATTER</div><dl>"
            "<div><dt>title</dt><dd>Hello</dd></div></dl></section>");
  EXPECT_EQ(article(html), "<h1 id=\"doc\">Doc</h1>");
}

TEST(MarkdownPreviewRenderer, FrontMatterLines) {
  struct Case {
    std::string source;
    std::string items;  // the <dl> content, or "" for no box
    std::string body;
  };
  // In the third case `time: 10:30` splits at its first colon, so the value keeps the second one.
  // The line with an empty key and the line without a colon give no item. Indentation is trimmed
  // from `nested`, and matching quotes are removed from its value. Quotes around a key stay and
  // are escaped, and a value that is a single quote mark becomes empty. The second case shows that
  // the delimiters may have blanks around them and that `...` closes a block too.
  std::vector<Case> cases{
      {"---\nkey: v\n", "", "<hr><p>key: v</p>"},  // never closed: a thematic break
      {" \t---  \nkey: v\n\t ...\t\nrest", "<div><dt>key</dt><dd>v</dd></div>", "<p>rest</p>"},
      {"---\ntime: 10:30\n: empty\nno colon\n  nested: 'x y'\n'a': \"\n---", 
       "<div><dt>time</dt><dd>10:30</dd></div><div><dt>nested</dt><dd>x y</dd></div><div><dt>&#39;a&#39;</dt><dd></dd></div>",
       ""},
      {"---\r\nk: v\r\n---\r\na\r\nb", "<div><dt>k</dt><dd>v</dd></div>", "<p>a\nb</p>"},
      {"---\nk: <script>&\n---\n", "<div><dt>k</dt><dd>&lt;script&gt;&amp;</dd></div>", ""},
  };
  for (const auto& c : cases) {
    auto html = MarkdownPreviewRenderer::render(c.source, "a.md").html;
    // An empty `items` means no box at all, which `between` reports as `<missing>`. Comparing with
    // an empty string would instead accept an empty box.
    EXPECT_EQ(c.items.empty() ? std::string("<missing>") : c.items, between(html, "<dl>", "</dl>")) << c.source;
    EXPECT_EQ(article(html), c.body) << c.source;
  }
  // The box shows the first twelve entries. The other three are left out of it but must still be
  // taken off the body, which is why the article is checked as well.
  std::string fifteen = "---\n";
  for (int i = 1; i <= 15; ++i) fifteen += "k" + std::to_string(i) + ": v\n";
  auto html = MarkdownPreviewRenderer::render(fifteen + "---\nbody", "a.md").html;
  EXPECT_NE(html.find("<dt>k12</dt>"), std::string::npos);
  EXPECT_EQ(html.find("<dt>k13</dt>"), std::string::npos);
  EXPECT_EQ(article(html), "<p>body</p>");
}

TEST(MarkdownPreviewRenderer, Notices) {
  const std::string mdx =
      "<aside class=\"notice\"><span aria-hidden=\"true\">\u25CF</span> MDX preview renders Markdown only. JSX and "
      "imports are displayed as text and are never executed.</aside>";
  const std::string chunk =
      "<aside class=\"notice\"><span aria-hidden=\"true\">\u25CF</span> Executable code chunks are shown for review "
      "and are never run by Quick Look.</aside>";
  // Cuts out the first slot: the text after the header up to the next newline with four spaces.
  // With no notice that newline follows at once and the result is empty.
  auto notices = [](std::string_view source, std::string_view name) {
    return between(MarkdownPreviewRenderer::render(source, name).html, "</header>\n    ", "\n    ");
  };
  // The upper-case extension shows that the file kind is matched without regard to case.
  EXPECT_EQ(notices("", "notes.MDX"), mdx);
  EXPECT_EQ(notices("```{r}\n1\n```", "report.qmd"), chunk);
  // Three backticks, then any blanks including a line break, then a brace are enough to bring up
  // the notice, even in the middle of a line where no code fence would open.
  EXPECT_EQ(notices("text ``` \n\t {python}", "report.Rmd"), chunk);
  // Backticks without a brace are an ordinary code block, and the next check shows that a plain
  // `.md` file gets no notice even with the brace.
  EXPECT_EQ(notices("```r\n1\n```", "report.qmd"), "");
  EXPECT_EQ(notices("```{r}\n1\n```", "report.md"), "");
  EXPECT_EQ(notices("---\nx: ```{\n---\nplain", "report.qmd"), "");  // front matter is not the body
  EXPECT_NE(MarkdownPreviewRenderer::render("", "a.mdx").html.find("MARKDOWN"), std::string::npos);
}

// Inputs on which the parser's time or memory explodes: each gets a page
// (plain text when needed) quickly. Ordinary large documents still render.
TEST(MarkdownPreviewRenderer, PathologicalInputsStayBounded) {
  auto repeat = [](std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  // Each entry strains a different part of the work: nesting depth, table size, delimiter matching
  // or sheer length. The second, for example, has 5,000 one-word rows under 1,000 columns, which
  // would be padded to five million cells.
  std::vector<std::pair<std::string, std::string>> inputs{
      {"12 MiB of >", std::string(12'582'912, '>')},
      {"1000 columns then 5000 lines", "|" + repeat("a|", 1000) + "\n|" + repeat("-|", 1000) + "\n" + repeat("w\n", 5000)},
      {"one row of 40000 cells", "|a|b|\n|-|-|\n|" + repeat("c|", 40'000) + "\n"},
      {"20000 columns", "|" + repeat("a|", 20'000) + "\n|" + repeat("-|", 20'000) + "\n|" + repeat("b|", 20'000) + "\n"},
      {"image openers", repeat("![[]()", 160'000)},
      {"quotes", repeat("'\"", 1'000'000)},
      {"nested lists", repeat("1. ", 1'000'000) + "a"},
      {"task markers", repeat("- [ ] ", 1'000'000)},
      {"tiny tables", repeat("|a|\n|-|\n|b|\n\n", 200'000)},
      {"brackets", repeat("[]", 3'000'000)},
      {"short lines", repeat("a\n", 6'000'000)},
      {"nested emphasis", repeat("*a **a ", 65'000) + "b" + repeat(" a** a*", 65'000)},
      {"unclosed links", repeat("[a](<b", 30'000)},
      {"stray control characters in a table", "|a|b|\n|-|-|\n" + repeat("|\x01\x02|\x0b|\n", 50'000)},
  };
  for (const auto& [name, source] : inputs) {
    auto start = std::chrono::steady_clock::now();
    auto html = MarkdownPreviewRenderer::render(source, "a.md").html;
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The closing frame is the same for a rendered and a plain text page, so this accepts both and
    // fails on a page that was cut short.
    EXPECT_TRUE(html.ends_with("</article>\n  </main>\n</body>\n</html>")) << name;
    // Generous: sanitizer builds run several times slower than the release.
    EXPECT_LT(seconds, 30.0) << name;
  }
  // The 30,000 apostrophes stand side by side in one paragraph, which the parser is not given. The
  // tag at the end shows that the plain text is escaped and reaches the last byte of the source.
  auto degraded = MarkdownPreviewRenderer::render(std::string(30'000, '\'') + "<b>", "a.md").html;
  EXPECT_NE(degraded.find("it is shown as plain text."), std::string::npos);
  EXPECT_NE(article(degraded).find("<pre class=\"raw-markdown\"><code>&#39;&#39;"), std::string::npos);
  EXPECT_NE(article(degraded).find("&lt;b&gt;</code></pre>"), std::string::npos);
  // Set in the code font, by a rule that only such a page carries.
  EXPECT_EQ(between(degraded, "<style>", "</style>"), std::string(markdownPageStyle) + std::string(rawMarkdownStyle));
}

// The parser turns a NUL into U+FFFD, and so does everything shown beside
// what it parses: the front matter, and the plain text of a degraded page.
TEST(MarkdownPreviewRenderer, NULBytesShowAsReplacementCharacters) {
  // Built by count, because a NUL inside a plain string literal would end the string when it is
  // converted.
  const std::string nul(1, '\0');
  // The number is how many replacement characters the page must hold. The first source has one NUL
  // in the key, one in the value and one in the body, which makes 3.
  const std::pair<std::string, std::size_t> cases[] = {
      {"---\nk" + nul + ": v" + nul + "\n---\nbody " + nul, 3},
      {std::string(30'000, '\'') + nul + "<b>", 1},
  };
  for (const auto& [source, replaced] : cases) {
    const std::string html = MarkdownPreviewRenderer::render(source, "a.md").html;
    EXPECT_EQ(html.find('\0'), std::string::npos);
    std::size_t found = 0;
    for (auto at = html.find("\xEF\xBF\xBD"); at != std::string::npos; at = html.find("\xEF\xBF\xBD", at + 1)) ++found;
    EXPECT_EQ(found, replaced) << source.substr(0, 8);
  }
}

// Every example of the GFM specification and its extension and smart
// punctuation suites goes through the parser and renderer.
TEST(MarkdownPreviewRenderer, SpecificationExamplesRender) {
  // Without the corpus the test is skipped, not failed. Once the corpus is found, a file missing
  // from it is a failure.
  const auto corpus = testing::corpus("markdown");
  if (!corpus.found) GTEST_SKIP() << corpus.missing;
  std::size_t examples = 0;
  for (auto file : {"spec.txt", "extensions.txt", "smart_punct.txt", "regression.txt"}) {
    std::ifstream in(corpus.path / file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // An example opens with 32 backticks and the word `example`. Its Markdown runs to a line
    // holding a single dot, and the expected HTML follows that line.
    const std::string fence = std::string(32, '`') + " example";
    for (auto at = text.find(fence); at != std::string::npos; at = text.find(fence, at + 1)) {
      auto begin = text.find('\n', at) + 1;
      auto end = text.find("\n.\n", begin);
      if (end == std::string::npos) break;
      // The `+ 1` keeps the newline that ends the last Markdown line, since `end` points at that
      // newline.
      std::string markdown = text.substr(begin, end + 1 - begin);
      // The specification files write a tab as a rightwards arrow, three bytes in UTF-8. Each pass
      // removes one arrow, so searching again from the start comes to an end.
      for (auto tab = markdown.find("\xE2\x86\x92"); tab != std::string::npos; tab = markdown.find("\xE2\x86\x92"))
        markdown.replace(tab, 3, "\t");
      auto html = MarkdownPreviewRenderer::render(markdown, "example.md").html;
      // The expected HTML in the corpus is not compared. An example passes if the page is complete
      // and holds no script element.
      EXPECT_TRUE(html.ends_with("</html>"));
      EXPECT_EQ(html.find("<script"), std::string::npos);
      ++examples;
    }
  }
  // Guards against a changed fence format, with which the loop would find no examples and the test
  // would pass without checking anything.
  EXPECT_GT(examples, 600u);
}

}  // namespace
}  // namespace orvane
