/*
 * Pins the exact HTML that renderTable makes of delimited text. The first test runs a table of
 * inputs through tableOf and compares each page body with a fragment framed by wrap. The limit
 * test calls renderTable directly, because tableOf treats truncation as a failure, and searches
 * for marker cells on both sides of each cut.
 */
#include <gtest/gtest.h>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "PageTesting.hpp"

using namespace orvane;
using namespace orvane::DeveloperPreviewRenderer;
using pagetest::bodyOf;

namespace {
// The truncation check is an EXPECT, so the body is still returned and compared after it fails.
std::string tableOf(std::string_view text, char delimiter = ',') {
  const auto document = renderTable(text, delimiter, "t.csv");
  EXPECT_FALSE(document.wasTruncated) << text;
  return bodyOf(document.html);
}
std::string wrap(std::string_view inner) { return "<div class=tablewrap><table>" + std::string(inner) + "</table></div>"; }
}  // namespace

TEST(DelimitedTablePage, ParsesQuotesLineEndsAndRaggedRows) {
  // Body rows are numbered from 2, since the heading is row 1. The number counts records and not
  // physical lines: in the CR LF case x stands on the fourth line of the text but is row 3,
  // because the quoted field spans two lines.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "<tbody></tbody>"},
      // The corner cell keeps each heading above its own column.
      {"h1,h2\na,\"b,c\",d\n",
       "<thead><tr><th></th><th>h1</th><th>h2</th></tr></thead>"
       "<tbody><tr><th class=row>2</th><td>a</td><td>b,c</td><td>d</td></tr></tbody>"},
      {"h\n\"say \"\"hi\"\"\"\na\"b\"c\n",
       "<thead><tr><th></th><th>h</th></tr></thead><tbody><tr><th class=row>2</th><td>say &quot;hi&quot;</td></tr>"
       "<tr><th class=row>3</th><td>abc</td></tr></tbody>"},
      // A quoted line feed stays inside its field; CR LF inside quotes keeps only the LF.
      {"h\r\n\"one\r\ntwo\"\r\nx\r\n",
       "<thead><tr><th></th><th>h</th></tr></thead><tbody><tr><th class=row>2</th><td>one\ntwo</td></tr>"
       "<tr><th class=row>3</th><td>x</td></tr></tbody>"},
      // A blank line is a row with one empty cell; rows keep their own lengths.
      {"a,b\n\nc\nd,e,f",
       "<thead><tr><th></th><th>a</th><th>b</th></tr></thead><tbody><tr><th class=row>2</th><td></td></tr>"
       "<tr><th class=row>3</th><td>c</td></tr><tr><th class=row>4</th><td>d</td><td>e</td><td>f</td></tr></tbody>"},
      // An unclosed quote runs to the end; stray carriage returns vanish.
      {"h\n\"open,\nstill\r",
       "<thead><tr><th></th><th>h</th></tr></thead><tbody><tr><th class=row>2</th><td>open,\nstill</td></tr></tbody>"},
      {"<script>,&amp;\n'x',\"<b>\"",
       "<thead><tr><th></th><th>&lt;script&gt;</th><th>&amp;amp;</th></tr></thead>"
       "<tbody><tr><th class=row>2</th><td>&#39;x&#39;</td><td>&lt;b&gt;</td></tr></tbody>"},
  };
  for (const auto& [text, inner] : cases) EXPECT_EQ(tableOf(text), wrap(inner)) << text;
}

TEST(DelimitedTablePage, TabSeparatedAndBadge) {
  // With a tab as delimiter a comma is plain data, so "a,b" stays one heading.
  const auto document = renderTable("a,b\tc\n1,2\t3\n", '\t', "t.tsv");
  EXPECT_EQ(bodyOf(document.html),
            wrap("<thead><tr><th></th><th>a,b</th><th>c</th></tr></thead>"
                 "<tbody><tr><th class=row>2</th><td>1,2</td><td>3</td></tr></tbody>"));
  EXPECT_EQ(pagetest::headerOf(document.html), "<header><span class=badge>TSV</span><h1>t.tsv</h1></header>");
  EXPECT_EQ(pagetest::headerOf(renderTable("", ',', "t.csv").html),
            "<header><span class=badge>CSV</span><h1>t.csv</h1></header>");
}

TEST(DelimitedTablePage, RowAndColumnLimits) {
  // Line i holds "r" and i counted from 0, so row 10000 of the page holds r9999.
  auto lines = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "r" + std::to_string(i) + "\n";
    return text;
  };
  // Counts body rows by their number cells; the heading row has only plain th cells and adds
  // nothing.
  auto rowsIn = [](const std::string& html) {
    std::size_t n = 0;
    for (auto at = html.find("<th class=row>"); at != std::string::npos; at = html.find("<th class=row>", at + 1)) ++n;
    return n;
  };
  // The limit includes the heading, which leaves one body row fewer than maximumTableRows.
  const auto exact = renderTable(lines(maximumTableRows), ',', "t.csv");
  EXPECT_FALSE(exact.wasTruncated);
  EXPECT_EQ(rowsIn(exact.html), maximumTableRows - 1);

  // Goes over by one line and then by 50,000 more, so the cut must fall at the same row however
  // much text follows.
  const auto over = renderTable(lines(maximumTableRows + 1) + lines(50000), ',', "t.csv");
  EXPECT_TRUE(over.wasTruncated);
  EXPECT_EQ(rowsIn(over.html), maximumTableRows - 1);
  EXPECT_TRUE(bodyOf(over.html).starts_with(truncationBanner));
  EXPECT_NE(over.html.find("<th class=row>10000</th><td>r9999</td></tr></tbody>"), std::string::npos);

  auto fields = [](std::size_t n) {
    std::string row = "f0";
    for (std::size_t i = 1; i < n; ++i) row += ",f" + std::to_string(i);
    return row;
  };
  // The wide row sits under a single heading, so the column limit is tested on a body row. Fields
  // count from 0, which makes f199 the 200th and last one kept.
  const auto wide = renderTable("h\n" + fields(maximumTableColumns), ',', "t.csv");
  EXPECT_FALSE(wide.wasTruncated);
  EXPECT_NE(wide.html.find("<td>f199</td></tr>"), std::string::npos);
  const auto wider = renderTable("h\n" + fields(maximumTableColumns + 1), ',', "t.csv");
  EXPECT_TRUE(wider.wasTruncated);
  EXPECT_NE(wider.html.find("<td>f199</td></tr>"), std::string::npos);
  EXPECT_EQ(wider.html.find("f200"), std::string::npos);
  EXPECT_TRUE(bodyOf(wider.html).starts_with(truncationBanner));
}
