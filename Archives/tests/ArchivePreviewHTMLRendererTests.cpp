/*
 * Checks the HTML page made from an archive listing by comparing it, whole or in parts, with
 * literal text. Small builders make entries and catalogs in memory, `render` turns a catalog, a
 * file name and an optional archive size into one string, and the tests cut pieces out of that
 * string. One test pins a complete page character for character; later ones look at the badge, the
 * counts, the rows, the escaping and the sizes. The last test takes its catalogs from real
 * archives, writes the pages to disk and lets a Python parser check their structure.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ArchiveFixtures.hpp"
#include "Archives/ArchivePreviewHTMLRenderer.hpp"
#include "Archives/ArchivePreviewStyleSheet_p.hpp"
#include "Platform/Core/ByteCountText.hpp"
#include "Archives/InProcessArchivePreviewReader.hpp"

using namespace orvane;
namespace renderer = orvane::ArchivePreviewHTMLRenderer;

namespace {

// Fixed start of the page, up to the text of the title. Spelling the content policy out here makes
// a loosened policy fail the whole-page test.
const std::string head =
    "<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n  <meta name=\"viewport\" "
    "content=\"width=device-width, initial-scale=1\">\n  <meta http-equiv=\"Content-Security-Policy\" "
    "content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'none'; img-src 'none'; connect-src "
    "'none'; media-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'\">\n  "
    "<title>";

ArchivePreviewEntry file(std::string path, std::optional<std::int64_t> size = std::nullopt,
                         std::optional<std::string> modifiedAt = std::nullopt, bool encrypted = false) {
  // The members are filled by position, so a member inserted in the middle of
  // `ArchivePreviewEntry` would shift these values.
  return {std::move(path), false, size, std::nullopt, std::move(modifiedAt), std::nullopt, encrypted};
}
ArchivePreviewEntry folder(std::string path, std::optional<std::int64_t> size = std::nullopt) {
  return {std::move(path), true, size, std::nullopt, std::nullopt, std::nullopt, false};
}

// The text between the first `before` and the next `after`.
std::string between(const std::string& page, const std::string& before, const std::string& after) {
  // An absent `before` yields "(missing)", which lets a test assert that an element was left out.
  // If only `after` is absent, the length given to `substr` is huge and gets clamped, so the rest
  // of the page comes back.
  const auto start = page.find(before);
  if (start == std::string::npos) return "(missing)";
  const auto from = start + before.size();
  return page.substr(from, page.find(after, from) - from);
}

// An empty catalog is enough here, since the expected badges follow from the file name alone.
std::string badge(const std::string& fileName) {
  return between(renderer::render({}, fileName, std::nullopt), "<span class=\"badge format\">", "</span>");
}
std::string summary(const ArchivePreviewCatalog& catalog) {
  return between(renderer::render(catalog, "a.zip", std::nullopt), "<span class=\"summary\">", "</span>");
}

}  // namespace

TEST(ArchivePreviewHTMLRenderer, WholePageForAListing) {
  // The folder states 10 bytes and the file 1500, so Expanded is 1510, shown as 2 KB, while the
  // folder's own row still shows a dash. The date loses its zone and its "T": the first 19
  // characters are "2024-03-05T14:07:09", shown with a space in the middle.
  const ArchivePreviewCatalog catalog{
      {folder("docs/", 10), file("docs/a&b <c>.txt", 1500, "2024-03-05T14:07:09Z", true)}, false, true, false};
  const std::string page = renderer::render(catalog, "Q\"'<&>.zip", 1234567);
  const std::string name = "Q&quot;&#39;&lt;&amp;&gt;.zip";
  const std::string expected =
      head + name + "</title>\n  <style>" + std::string(archivePreviewStyleSheet) +
      "</style>\n</head>\n<body>\n  <main>\n    <header class=\"archive-header\">\n      <div class=\"archive-icon\" "
      "aria-hidden=\"true\"><span></span></div>\n      <div class=\"heading\">\n        <h1>" +
      name +
      "</h1>\n        <div class=\"badges\"><span class=\"badge format\">ZIP</span><span class=\"badge "
      "locked\">LOCKED</span><span class=\"summary\">1 file, 1 folder</span></div>\n      </div>\n    </header>\n"
      "    <section class=\"stats\" aria-label=\"Archive summary\">\n      <div><span>Archive</span><strong>1.2 MB"
      "</strong></div>\n      <div><span>Expanded</span><strong>2 KB</strong></div>\n    </section>\n    \n    "
      "<div class=\"table-wrap\">\n  <table>\n    <thead><tr><th>Name</th><th>Size</th><th>Modified</th></tr></thead>\n"
      "    <tbody>"
      "<tr>\n  <td title=\"docs/\"><div class=\"name-cell\" style=\"--depth:0\"><span class=\"item-icon folder\" "
      "aria-hidden=\"true\"></span><span class=\"name-stack\"><span class=\"base-name\">docs</span></span></div></td>\n"
      "  <td class=\"number\">—</td><td class=\"date\">—</td>\n</tr>"
      "<tr>\n  <td title=\"docs/a&amp;b &lt;c&gt;.txt\"><div class=\"name-cell\" style=\"--depth:1\"><span "
      "class=\"item-icon file\" aria-hidden=\"true\"></span><span class=\"name-stack\"><span class=\"base-name\">"
      "a&amp;b &lt;c&gt;.txt<span class=\"row-lock\" title=\"Encrypted\">⌑</span></span><span class=\"parent\">docs"
      "</span></span></div></td>\n  <td class=\"number\">2 KB</td><td class=\"date\">2024-03-05 14:07:09</td>\n</tr>"
      "</tbody>\n  </table>\n</div>\n  </main>\n</body>\n</html>";
  // Whitespace counts in this comparison. The line of blanks after the stats section belongs to
  // the template: it is the slot that the notice of a truncated listing fills.
  EXPECT_EQ(page, expected);
}

TEST(ArchivePreviewHTMLRenderer, EncryptedNamesShowTheEncryptedState) {
  // With no entries this catalog would otherwise look like an empty archive, so the flag for
  // encrypted names has to select the other message. The missing archive size must give a dash,
  // not a zero.
  const std::string page = renderer::render({{}, false, true, true}, "secret.7z", std::nullopt);
  EXPECT_TRUE(page.ends_with(
      "<span class=\"badge format\">7Z</span><span class=\"badge locked\">LOCKED</span><span class=\"summary\">0 files"
      "</span></div>\n      </div>\n    </header>\n    <section class=\"stats\" aria-label=\"Archive summary\">\n"
      "      <div><span>Archive</span><strong>—</strong></div>\n      <div><span>Expanded</span><strong>—</strong>"
      "</div>\n    </section>\n    \n    <section class=\"empty-state\">\n  <div class=\"large-lock\" "
      "aria-hidden=\"true\">⌑</div>\n  <h2>Archive contents are encrypted</h2>\n  <p>The file names are protected by "
      "header encryption. Extract the archive in Orvane and enter its password to continue.</p>\n</section>\n  "
      "</main>\n</body>\n</html>"))
      << page;
  // Encrypted names win over a listing.
  EXPECT_EQ(renderer::render({{file("x")}, false, true, true}, "s.7z", 1).find("<table>"), std::string::npos);
}

TEST(ArchivePreviewHTMLRenderer, EmptyAndTruncatedListings) {
  const std::string empty = renderer::render({}, "e.zip", 22);
  EXPECT_TRUE(empty.ends_with(
      "<strong>22 bytes</strong></div>\n      <div><span>Expanded</span><strong>—</strong></div>\n    </section>\n"
      "    \n    <section class=\"empty-state\">\n  <div class=\"empty-box\" aria-hidden=\"true\"></div>\n  <h2>This "
      "archive is empty</h2>\n  <p>No files or folders were found.</p>\n</section>\n  </main>\n</body>\n</html>"));
  EXPECT_EQ(empty.find("LOCKED"), std::string::npos);

  // A cut-off listing cannot give true totals, so the summary stops separating files from folders
  // and shows the number of entries held with a plus sign: 5000 entries become "5,000+ items". The
  // entries share one name, and duplicates still count separately.
  ArchivePreviewCatalog truncated;
  truncated.entries.assign(5000, file("f"));
  truncated.isTruncated = true;
  const std::string page = renderer::render(truncated, "big.zip", std::nullopt);
  EXPECT_EQ(summary(truncated), "5,000+ items");
  // Matching from the end of the stats to the start of the table proves that the notice stands
  // between them and that the listing is still shown below it.
  EXPECT_NE(page.find("</section>\n    <aside class=\"notice\">Preview limited for performance. The archive contains "
                      "additional entries.</aside>\n    <div class=\"table-wrap\">"),
            std::string::npos);
}

TEST(ArchivePreviewHTMLRenderer, BadgesAndSummaries) {
  // The ending is compared without regard to case, and both spellings of a gzipped tar give one
  // badge. Otherwise the last extension counts: "x.tar.bz2" gives BZ2 and "x.tar.gz.part" gives
  // PART. A name without an extension falls back to ARCHIVE. Upper-casing has to come before
  // escaping, or "x&y" would end as "X&AMP;Y" instead of "X&amp;Y".
  const std::pair<const char*, const char*> badges[] = {
      {"backup.tar.gz", "TAR.GZ"}, {"backup.TGZ", "TAR.GZ"}, {"data.gz", "GZIP"}, {"archive.cbz", "CBZ"},
      {"README", "ARCHIVE"},       {"a.7Z", "7Z"},           {"x.Rar", "RAR"},   {"y.zip", "ZIP"},
      {"we<ird>.x&y", "X&amp;Y"},  {"x.TAR.GZ", "TAR.GZ"},   {"x.tar.bz2", "BZ2"}, {"x.tbz2", "TBZ2"},
      {"x.tar.gz.part", "PART"},
  };
  for (const auto& [name, expected] : badges) EXPECT_EQ(badge(name), expected) << name;

  // The file count is stated even at zero, whereas the folder count appears only when there are
  // folders. One takes the singular, and thousands are grouped with a comma.
  EXPECT_EQ(summary({}), "0 files");
  EXPECT_EQ(summary({{file("a")}}), "1 file");
  EXPECT_EQ(summary({{folder("a/"), folder("b/"), folder("c/")}}), "0 files, 3 folders");
  ArchivePreviewCatalog many;
  many.entries.assign(1234, file("f"));
  many.entries.push_back(folder("d/"));
  EXPECT_EQ(summary(many), "1,234 files, 1 folder");
}

TEST(ArchivePreviewHTMLRenderer, RowsSplitPathsAndBoundTheDepth) {
  struct Case {
    ArchivePreviewEntry entry;
    std::string title, depth, baseName, parent;
  };
  // Depth is the number of parent folders, limited to 8: the first path has nine parents and still
  // gives 8. Backslashes separate as slashes do, and the parent is joined again with slashes.
  // Empty parts are dropped, so "//a//b" is "b" in "a" at depth 1. "/" has no parts left and shows
  // itself as its name. The title keeps the path as it was given.
  const Case cases[] = {
      {file("a/b/c/d/e/f/g/h/i/j.txt"), "a/b/c/d/e/f/g/h/i/j.txt", "8", "j.txt", "a/b/c/d/e/f/g/h/i"},
      {file("server\\share\\x.txt"), "server\\share\\x.txt", "2", "x.txt", "server/share"},
      {file("/"), "/", "0", "/", "(missing)"},
      {file("//a//b"), "//a//b", "1", "b", "a"},
      {folder("top/"), "top/", "0", "top", "(missing)"},
  };
  for (const auto& c : cases) {
    // One entry per page, because `between` finds the first match and would otherwise report the
    // first row for later entries too.
    const std::string page = renderer::render({{c.entry}}, "a.zip", std::nullopt);
    const std::string row = between(page, "<tbody>", "</tbody>");
    EXPECT_EQ(between(row, "<td title=\"", "\""), c.title);
    EXPECT_EQ(between(row, "--depth:", "\""), c.depth) << c.entry.path;
    // This cut ends at the first closing span. It works because the entries are not encrypted; a
    // lock mark is nested inside the base name and would end up in the result.
    EXPECT_EQ(between(row, "<span class=\"base-name\">", "</span>"), c.baseName) << c.entry.path;
    EXPECT_EQ(between(row, "<span class=\"parent\">", "</span>"), c.parent) << c.entry.path;
    EXPECT_EQ(between(row, "<td class=\"date\">", "</td>"), "—");
  }
}

TEST(ArchivePreviewHTMLRenderer, EscapesEveryDynamicText) {
  // Text that already looks escaped is escaped once more, so "&lt;" is displayed as those four
  // characters. The ampersands added for the other characters must not be escaped again.
  EXPECT_EQ(renderer::escapeHTML("&lt;<>\"'x"), "&amp;lt;&lt;&gt;&quot;&#39;x");
  const std::string hostile = "<script>alert(\"x\")</script> & 'q'";
  // The hostile text enters as path, date and file name, which covers the title, the heading, the
  // row and its attributes. The date must be cut before it is escaped: 19 raw characters end just
  // after the second "<", and no entity is split.
  const std::string page =
      renderer::render({{file(hostile + "/" + hostile, 1, hostile)}}, hostile + ".zip", std::nullopt);
  // Leaving out the closing bracket also catches a script tag with attributes. The page's own
  // policy text contains "script-src" but never this sequence.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("'q'"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;q&#39;.zip</title>"),
            std::string::npos);
  // A date cell shows at most 19 characters of what it is given.
  EXPECT_EQ(between(page, "<td class=\"date\">", "</td>"), "&lt;script&gt;alert(&quot;x&quot;)&lt;");
}

TEST(ArchivePreviewHTMLRenderer, SizesAreShownInTheFileStyle) {
  const ArchivePreviewCatalog sized{{file("a", 1234567)}};
  // The archive figure comes from the size passed in, not from the entries, which here would give
  // a value in megabytes. 1500 is rounded up to 2 KB.
  EXPECT_EQ(between(renderer::render(sized, "s.zip", 1500), "<span>Archive</span><strong>", "</strong>"), "2 KB");
  // Expanded adds every stated size, folders included, and saturates instead of overflowing.
  const ArchivePreviewCatalog huge{{file("a", INT64_MAX), file("b", INT64_MAX), folder("c/", 5)}};
  EXPECT_EQ(between(renderer::render(huge, "h.zip", 0), "<span>Expanded</span><strong>", "</strong>"),
            platform::bytecount::fileStyle(INT64_MAX));
  // A known size of zero has its own wording, distinct from the dash for an unknown size.
  EXPECT_EQ(between(renderer::render(huge, "h.zip", 0), "<span>Archive</span><strong>", "</strong>"), "Zero KB");
}

// Every test archive's page is one well-formed, self-contained document.
TEST(ArchivePreviewHTMLRenderer, PagesOfTheTestArchivesAreWellFormed) {
  const auto& fixtures = orvane::testing::archiveFixtures();
  const InProcessArchivePreviewReader reader(ArchivePreviewLimits::quickLook());
  std::vector<std::string> pages;
  for (const std::string name : {"plain.zip", "x.7z", "t.tar.gz", "t.tgz", "notes.txt.gz", "aes.zip", "zipcrypto.zip",
                                 "data.7z", "headers.7z", "plain4.rar", "plain5.rar", "headers4.rar", "headers5.rar", "directory.zip", "many.zip",
                                 "empty.zip", "empty.tar.gz", "dated.tar.gz"}) {
    // Unlike the tests above, this one runs the reader and the renderer together, so the catalogs
    // hold what real archives produce. The pages are collected first and checked in one Python
    // run.
    const std::string page = renderer::render(reader.read(fixtures / name), name, 1);
    pages.push_back(fixtures.write("pages/" + name + ".html", page));
  }
  // `HTMLParser` accepts broken markup, so the script keeps its own stack: an end tag must match
  // the tag opened last, and nothing may remain open. `meta` has no end tag and is not pushed. The
  // allowed tags leave out script, link and img, and attributes that load, link or handle events
  // are refused. Strict decoding rejects invalid UTF-8.
  const char* checker = R"py(
import sys
from html.parser import HTMLParser
VOID = {'meta'}
ALLOWED = {'html', 'head', 'meta', 'title', 'style', 'body', 'main', 'header', 'div', 'span', 'h1', 'h2', 'p',
           'section', 'aside', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'strong'}
class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.doctypes = [], 0
    def handle_decl(self, decl):
        self.doctypes += decl == 'doctype html'
    def handle_starttag(self, tag, attrs):
        assert tag in ALLOWED, tag
        assert not any(name in ('src', 'href') or name.startswith('on') for name, _ in attrs), attrs
        if tag not in VOID:
            self.stack.append(tag)
    def handle_endtag(self, tag):
        assert self.stack and self.stack.pop() == tag, tag
for path in sys.argv[1:]:
    checker = Checker()
    checker.feed(open(path, 'rb').read().decode('utf-8', 'strict'))
    checker.close()
    assert checker.doctypes == 1 and not checker.stack, (path, checker.stack)
)py";
  // A failed assertion ends Python with a nonzero status, which is what this line detects.
  EXPECT_EQ(orvane::testing::runPython(checker, fixtures.path(), pages), 0);
}
