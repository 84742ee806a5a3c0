// The article HTML that Markdown inputs become, and the rules behind links,
// images, headings and code.
#include <gtest/gtest.h>

#include <chrono>

#include "MarkdownQuickLook/MarkdownPreviewRenderer.hpp"
#include "MarkdownQuickLook/SafeHTMLVisitor_p.hpp"

namespace orvane {
namespace {

// Turns short Markdown sources into article HTML and compares the result byte for byte, so a
// change in escaping, attribute order or whitespace shows up here. One parameterized test serves
// the tables of cases, grouped into blocks, tables, and links and images. The separate tests below
// cover what a pair of strings cannot show: the attachment list, the path rule on its own, and
// very deep nesting. Rejected links and images are expected to leave readable text behind.
std::string article(std::string_view markdown) {
  std::string html = MarkdownPreviewRenderer::render(markdown, "a.md").html;
  // Skips the 9 characters of the opening tag.
  auto begin = html.find("<article>") + 9;
  auto end = html.rfind("</article>");
  return html.substr(begin, end - begin);
}

struct Case {
  const char* markdown;
  const char* html;
};

class RendersArticle : public testing::TestWithParam<Case> {};

// The suites below share this body, so a new case needs only a source and its expected article.
TEST_P(RendersArticle, AsExpected) { EXPECT_EQ(article(GetParam().markdown), GetParam().html); }

// Heading ids are lower-cased, lose their accents and join words with hyphens. A heading with
// nothing usable, such as `!!!`, gets `section`, and the next such heading gets `section-2`. Raw
// HTML is shown as escaped code. A fence's info string keeps letters, digits and hyphens for the
// class name, so `python3 -u` gives `python3-u` and quotes or angle brackets cannot break out of
// the attribute. A list carries `start` unless it begins at 1.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RendersArticle,
    testing::Values(
        Case{"", ""},
        Case{"# Intro\n\n# Intro\n\n## !!!\n\n## ...\n\n### Intro 2",
             "<h1 id=\"intro\">Intro</h1><h1 id=\"intro-2\">Intro</h1><h2 id=\"section\">!!!</h2>"
             "<h2 id=\"section-2\">\u2026</h2><h3 id=\"intro-2\">Intro 2</h3>"},
        Case{"# Café Über", "<h1 id=\"cafe-uber\">Café Über</h1>"},
        Case{"# A <b>bold</b> move", "<h1 id=\"a-b-bold-b-move\">A <code class=\"raw-html\">&lt;b&gt;</code>bold"
                                     "<code class=\"raw-html\">&lt;/b&gt;</code> move</h1>"},
        Case{"<script>alert(1)</script>\n",
             "<pre class=\"raw-html\"><code>&lt;script&gt;alert(1)&lt;/script&gt;\n</code></pre>"},
        Case{"a <b onclick=\"x\">b</b>",
             "<p>a <code class=\"raw-html\">&lt;b onclick=&quot;x&quot;&gt;</code>b<code class=\"raw-html\">"
             "&lt;/b&gt;</code></p>"},
        Case{"```python3 -u\nprint(1)\n```", "<pre><code class=\"language-python3-u\">print(1)\n</code></pre>"},
        Case{"```Shell\nls\n```", "<pre><code class=\"language-shell\">ls\n</code></pre>"},
        Case{"```swift title=x\n```", "<pre><code class=\"language-swifttitlex\"></code></pre>"},
        Case{"```\n<a>\n```", "<pre><code>&lt;a&gt;\n</code></pre>"},
        Case{"```\"><script>\n```", "<pre><code class=\"language-script\"></code></pre>"},
        Case{"- [x] done\n- [ ] todo\n- plain",
             "<ul><li><input type=\"checkbox\" disabled checked><p>done</p></li><li><input type=\"checkbox\" disabled>"
             "<p>todo</p></li><li><p>plain</p></li></ul>"},
        Case{"3. a", "<ol start=\"3\"><li><p>a</p></li></ol>"},
        Case{"1. b", "<ol><li><p>b</p></li></ol>"},
        Case{"0. b", "<ol start=\"0\"><li><p>b</p></li></ol>"},
        Case{"> quote\n\n---", "<blockquote><p>quote</p></blockquote><hr>"},
        Case{"a  \nb\nc", "<p>a<br>b\nc</p>"},
        Case{"~~gone~~ *em* **strong** `x<y`",
             "<p><del>gone</del> <em>em</em> <strong>strong</strong> <code>x&lt;y</code></p>"},
        Case{"\"Hi\" -- it's... ---", "<p>\u201CHi\u201D \u2013 it\u2019s\u2026 \u2014</p>"},
        Case{"https://example.com plain", "<p>https://example.com plain</p>"}));

// Nothing at all between two pipes extends the cell to the left, so `| x || y |` gives a `colspan`
// of 2, while a cell holding blanks stays an empty cell. A lone `^` joins the cell above: two of
// them below `x` give a `rowspan` of 3. An escaped `\^` is plain text. Body rows are fitted to the
// header, with missing cells added and surplus ones dropped. Column alignment is not carried into
// the HTML.
INSTANTIATE_TEST_SUITE_P(
    Tables, RendersArticle,
    testing::Values(
        Case{"| a | b |\n|---|:-:|\n| 1 | 2 |",
             "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>"},
        Case{"| a | b |\n|---|---|", "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody></tbody></table>"},
        Case{"| a | b | c |\n|---|---|---|\n| x || y |",
             "<table><thead><tr><th>a</th><th>b</th><th>c</th></tr></thead><tbody><tr><td colspan=\"2\">x</td>"
             "<td>y</td></tr></tbody></table>"},
        Case{"| a | b |\n|---|---|\n| x |  |",
             "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>x</td><td></td></tr></tbody></table>"},
        Case{"| a | b |\n|---|---|\n| x | y |\n| ^ | z |\n| ^ | w |",
             "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td rowspan=\"3\">x</td><td>y</td></tr>"
             "<tr><td>z</td></tr><tr><td>w</td></tr></tbody></table>"},
        Case{"| a | b |\n|---|---|\n| x | y |\n| \\^ | z |",
             "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>x</td><td>y</td></tr>"
             "<tr><td>^</td><td>z</td></tr></tbody></table>"},
        Case{"| ^ | b |\n|---|---|\n| 1 |",
             "<table><thead><tr><th>b</th></tr></thead><tbody><tr><td>1</td><td></td></tr></tbody></table>"},
        Case{"| a |\n|---|\n| 1 | 2 | 3 |",
             "<table><thead><tr><th>a</th></tr></thead><tbody><tr><td>1</td></tr></tbody></table>"}));

// A link is kept for a fragment, for http or https, and for mailto, with the scheme compared
// without regard to case. Otherwise its label remains as text. Entities are decoded by the parser
// before the check, so `&#106;avascript:` is seen as `javascript:`. A single quote in an address
// is escaped, but a double quote makes the link be dropped. An image that fails the check becomes
// a visible placeholder, and an accepted one refers to a numbered attachment. Its `alt` text is
// flattened, so emphasis marks vanish but code keeps its backticks.
INSTANTIATE_TEST_SUITE_P(
    LinksAndImages, RendersArticle,
    testing::Values(
        Case{"[x](javascript:alert(1))", "<p>x</p>"},
        Case{"[x](JaVaScRiPt:alert(1))", "<p>x</p>"},
        Case{"[x](java%0ascript:alert(1))", "<p>x</p>"},
        Case{"[x](&#106;avascript:alert(1))", "<p>x</p>"},
        Case{"[x](data:text/html,<script>)", "<p>x</p>"},
        Case{"[x](data:text/html;base64,PHNjcmlwdD4=)", "<p>x</p>"},
        Case{"[x](file:///etc)", "<p>x</p>"},
        Case{"[x](docs/x.md)", "<p>x</p>"},
        Case{"[x](//evil.example/x)", "<p>x</p>"},
        Case{"[x]()", "<p>x</p>"},
        Case{"<javascript:alert(1)>", "<p>javascript:alert(1)</p>"},
        Case{"[usage](#usage)", "<p><a href=\"#usage\">usage</a></p>"},
        Case{"[x](https://e.com/?a=1&b='2' \"t\\\"itle\")",
             "<p><a href=\"https://e.com/?a=1&amp;b=&#39;2&#39;\" title=\"t&quot;itle\">x</a></p>"},
        Case{"[x](<https://e.com/a\"onmouseover=\"x>)", "<p>x</p>"},
        Case{"[x](HTTP://E.COM '')", "<p><a href=\"HTTP://E.COM\">x</a></p>"},
        Case{"<mailto:a@b.c> <a@b.c>",
             "<p><a href=\"mailto:a@b.c\">mailto:a@b.c</a> <a href=\"mailto:a@b.c\">a@b.c</a></p>"},
        Case{"![a \\\"q\\\" <b>](images/a.png \"t\") ![b](./a.png)",
             "<p><img src=\"cid:orvane-image-1\" alt=\"a &quot;q&quot; &lt;b&gt;\" title=\"t\"> "
             "<img src=\"cid:orvane-image-2\" alt=\"b\"></p>"},
        Case{"![s](../secret.png)![s](%2e%2e/secret.png)![s](/etc/x.png)![s](~/x.png)![s](https://e.com/x.png)"
             "![s](data:image/png;base64,AA==)![s]()",
             "<p><span class=\"image-unavailable\">[Image: s]</span><span class=\"image-unavailable\">[Image: s]"
             "</span><span class=\"image-unavailable\">[Image: s]</span><span class=\"image-unavailable\">"
             "[Image: s]</span><span class=\"image-unavailable\">[Image: s]</span><span class=\"image-unavailable\">"
             "[Image: s]</span><span class=\"image-unavailable\">[Image: s]</span></p>"},
        Case{"[![*in* `c`](a.png)](https://e.com)",
             "<p><a href=\"https://e.com\"><img src=\"cid:orvane-image-1\" alt=\"in `c`\"></a></p>"}));

TEST(SafeHTMLRendering, CollectsOneAttachmentPerAcceptedImageInOrder) {
  // The refused `../b.png` uses no number, and the repeated `a.png` gets an attachment of its own.
  // The encoded absolute path is accepted at this stage. The attachment resolver, which decodes it
  // and looks at the file system, is what turns it away.
  auto preview = MarkdownPreviewRenderer::render("![](a.png) ![](../b.png) ![](a.png) ![](%2Fetc/x.png)", "d.md");
  std::vector<MarkdownPreviewAttachment> expected{
      {"orvane-image-1", "a.png"}, {"orvane-image-2", "a.png"}, {"orvane-image-3", "%2Fetc/x.png"}};
  EXPECT_EQ(preview.attachments, expected);
}

TEST(SafeHTMLRendering, RelativeSourceTest) {
  // A path is split into segments before `..` is looked for, so `..b` is an ordinary name. A
  // malformed escape such as `%zz` does not cause a refusal.
  for (auto source : {"images/a.png", "./a.png", "a%20b.png", "%zz.png", "%2Fetc/x.png", "a/..b/c.png"})
    EXPECT_TRUE(SafeHTMLRules::passesRelativeSourceTest(source)) << source;
  // Dots count as `..` in encoded form too, in either letter case, and at the end of the path. A
  // scheme is refused even when it is a single letter, as in `c:x.png`.
  for (auto source : {"", "/x.png", "~/x.png", "a/../b.png", "%2e%2E/x.png", "a/%2e%2e", "file:x.png", "c:x.png"})
    EXPECT_FALSE(SafeHTMLRules::passesRelativeSourceTest(source)) << source;
}

TEST(SafeHTMLRendering, DeepNestingRendersWithoutRecursion) {
  std::string quotes(100, '>');
  std::string html = article(quotes + " a");
  // Two opening tags of 12 characters each make 24. They show that the quotes were rendered as
  // nested blocks.
  EXPECT_EQ(html.substr(0, 24), "<blockquote><blockquote>");
  std::string emphasis;
  // Each round opens an emphasis and a strong emphasis inside the one before it, so 20,000 rounds
  // give 40,000 levels. A renderer that called itself once per level could run out of stack here.
  for (int i = 0; i < 20'000; ++i) emphasis += "*a **a ";
  emphasis += "b";
  // Closes in reverse order, the strong emphasis first, so that the openers find their partners.
  for (int i = 0; i < 20'000; ++i) emphasis += " a** a*";
  // Given the time a sanitizer build on a busy machine needs to parse it.
  MarkdownParseLimits unhurried;
  unhurried.maximumParseTime = std::chrono::minutes(5);
  // Parses directly instead of rendering a page, because a page would fall back to plain text if
  // parsing were refused and the deep tree would never reach the visitor.
  auto document = MarkdownDocument::parse(emphasis, unhurried);
  ASSERT_TRUE(document);
  SafeHTMLVisitor visitor;
  std::string deep;
  visitor.render(*document, document->root(), deep);
  // Real tags in the output show that the tree was walked and that the source was not merely
  // copied as text.
  EXPECT_NE(deep.find("<em>a <strong>a"), std::string::npos);
}

}  // namespace
}  // namespace orvane
