/*
 * Checks the font page with real DejaVu fonts and with fonts altered in memory. The byte helpers
 * read and write big-endian fields; collection() uses them to join fonts, and editNames() to reach
 * the records of a name table. Altered bytes are written to a temporary folder and rendered from
 * there, and expectSpecimen() decodes the base64 in the page and compares it with the same bytes.
 * The failure cases look only at the kind of the RenderError.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "PageTesting.hpp"
#include "Platform/Files/FileData.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::fileContents;

using namespace orvane;
using namespace orvane::DeveloperPreviewRenderer;
using pagetest::bodyOf;
using Kind = RenderError::Kind;

namespace {

// The tests need the DejaVu files in this system folder. The final slash lets a file name be
// appended directly.
const std::string fontFolder = "/usr/share/fonts/truetype/dejavu/";

// Font files store their numbers high byte first. Each char passes through uint8_t because a
// signed char of 0x80 or more would otherwise extend its sign into the higher bits. Four bytes
// must be there from `at`.
std::uint32_t read32(const std::string& d, std::size_t at) {
  return std::uint32_t(std::uint8_t(d[at])) << 24 | std::uint32_t(std::uint8_t(d[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(d[at + 2])) << 8 | std::uint8_t(d[at + 3]);
}
std::uint16_t read16(const std::string& d, std::size_t at) {
  return std::uint16_t(std::uint8_t(d[at]) << 8 | std::uint8_t(d[at + 1]));
}
// Overwrites in place and never grows the string, so the caller makes the room first. The first
// step shifts by 24, which puts the highest byte first: 0x00010203 becomes 00 01 02 03.
void write32(std::string& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = char(v >> (24 - 8 * i));
}
void write16(std::string& d, std::size_t at, std::uint16_t v) {
  d[at] = char(v >> 8);
  d[at + 1] = char(v);
}

// A TrueType collection of `fonts`: a "ttcf" header, then each font with its
// table offsets moved to count from the start of the collection.
std::string collection(const std::vector<std::string>& fonts) {
  std::string out = "ttcf";
  // The length is given because the literal starts with a NUL, where a plain C string would end.
  out += std::string("\x00\x01\x00\x00", 4);
  // Room for the font count at byte 8 and for one offset per font from byte 12, filled in as each
  // position becomes known. Two fonts make a header of 12 + 8 = 20 bytes.
  out += std::string(4 + 4 * fonts.size(), '\0');
  write32(out, 8, std::uint32_t(fonts.size()));
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    while (out.size() % 4) out += '\0';
    // The padding makes this a multiple of four, so tables aligned within their own file stay
    // aligned after the move.
    const auto base = std::uint32_t(out.size());
    write32(out, 12 + 4 * i, base);
    std::string font = fonts[i];
    const std::uint16_t tables = read16(font, 4);
    // Table records of 16 bytes follow the font's 12-byte header, each with its table offset at
    // byte 8. The second record's offset is thus at 12 + 16 + 8 = 36.
    for (std::uint16_t t = 0; t < tables; ++t) write32(font, 12 + 16 * t + 8, read32(font, 12 + 16 * t + 8) + base);
    out += font;
  }
  return out;
}

// Calls `edit(font, recordOffset, stringAt, length)` for each record of the font's name table.
template <class Edit>
void editNames(std::string& font, Edit edit) {
  const std::uint16_t tables = read16(font, 4);
  for (std::uint16_t t = 0; t < tables; ++t) {
    if (font.compare(12 + 16 * t, 4, "name") != 0) continue;
    const std::uint32_t table = read32(font, 12 + 16 * t + 8);
    const std::uint16_t records = read16(font, table + 2);
    // The string storage offset counts from the start of the name table, while the table's own
    // offset counts from the start of the file, so the two are added.
    const std::uint32_t strings = table + read16(font, table + 4);
    for (std::uint16_t r = 0; r < records; ++r) {
      // Name records are 12 bytes each after a 6-byte header, with the string's length at byte 8
      // and its offset within the storage at byte 10.
      const std::size_t record = table + 6 + 12 * r;
      edit(font, record, strings + read16(font, record + 10), read16(font, record + 8));
    }
  }
}

// Expects only the base64 alphabet and final padding, at which it stops.
std::string base64Decoded(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    buffer = buffer << 6 | unsigned(value(c));
    bits += 6;
    // `bits` counts the bits not yet written. For "TWFu", 'T' (19) and 'W' (22) give 12 bits, 19 *
    // 64 + 22 = 1238; shifted right by 4 that is 77, the letter 'M'. The cast to char drops bits
    // already written, so the buffer needs no clearing.
    if (bits >= 8) {
      bits -= 8;
      out += char(buffer >> bits);
    }
  }
  return out;
}

// The names go in as they are, so one with HTML characters must be passed already escaped.
std::string metrics(std::string_view family, std::string_view postScript, std::string_view style) {
  return "<div class=metrics><div><span>Family</span><b>" + std::string(family) +
         "</b></div><div><span>PostScript</span><b>" + std::string(postScript) + "</b></div><div><span>Style</span><b>" +
         std::string(style) + "</b></div></div>";
}

constexpr std::string_view specimen =
    "<div class=fontsample>Hamburgefonts<br>0123456789<br>Xin ch\xC3\xA0o Vi\xE1\xBB\x87t Nam</div>";

// Checks the page of `path` embeds `bytes` and ends with the given names.
void expectSpecimen(const DeveloperPreviewDocument& document, std::string_view extension, const std::string& bytes,
                    const std::string& names) {
  const std::string body = bodyOf(document.html);
  const std::string rule = "<style>@font-face{font-family:PreviewFont;src:url(data:font/" + std::string(extension) +
                           ";base64,";
  // The offsets below count from this prefix, so the helper returns here without it. An ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_TRUE(body.starts_with(rule)) << body.substr(0, 100);
  // Base64 has no ')' in its alphabet, so the first match is the end of the embedded font.
  const auto end = body.find(")}</style>");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(base64Decoded(std::string_view(body).substr(rule.size(), end - rule.size())), bytes);
  EXPECT_EQ(body.substr(end), ")}</style>" + std::string(specimen) + names);
  EXPECT_FALSE(document.wasTruncated);
}

}  // namespace

TEST(FontPage, TrueTypeFontShowsItsNames) {
  const std::string path = fontFolder + "DejaVuSans.ttf";
  const auto document = renderFont(path);
  expectSpecimen(document, "ttf", fileContents(path), metrics("DejaVu Sans", "DejaVuSans", "Book"));
  EXPECT_EQ(pagetest::headerOf(document.html), "<header><span class=badge>TTF</span><h1>DejaVuSans.ttf</h1></header>");
  EXPECT_EQ(document.title, "DejaVuSans.ttf");
}

// The bold font comes first, so that the style "Bold" tells which font the names were read from.
// The title keeps the letter case of "Pair.TTC", while the data URL has "ttc".
TEST(FontPage, CollectionEmbedsEverythingAndNamesItsFirstFont) {
  orvane::testing::TemporaryDirectory folder;
  const std::string bytes =
      collection({fileContents(fontFolder + "DejaVuSans-Bold.ttf"), fileContents(fontFolder + "DejaVuSans.ttf")});
  const auto path = folder.write("Pair.TTC", bytes);
  const auto document = renderFont(path);
  expectSpecimen(document, "ttc", bytes, metrics("DejaVu Sans", "DejaVuSans-Bold", "Bold"));
  EXPECT_EQ(pagetest::headerOf(document.html), "<header><span class=badge>TTC</span><h1>Pair.TTC</h1></header>");
}

TEST(FontPage, MissingNamesFallBackAndHostileNamesAreEscaped) {
  orvane::testing::TemporaryDirectory folder;
  std::string nameless = fileContents(fontFolder + "DejaVuSans.ttf");
  editNames(nameless, [](std::string& font, std::size_t record, std::size_t, std::size_t) {
    write16(font, record + 6, std::uint16_t(read16(font, record + 6) + 0x100));  // no known name ids left
  });
  expectSpecimen(renderFont(folder.write("nameless.otf", nameless)), "otf", nameless,
                 metrics("Unknown", "Unknown", "Regular"));

  std::string hostile = fileContents(fontFolder + "DejaVuSans.ttf");
  const std::string replacement = "<b>&\"'x";
  editNames(hostile, [&](std::string& font, std::size_t record, std::size_t at, std::size_t length) {
    const auto id = read16(font, record + 6);
    if (id != 1 && id != 16) return;  // family and typographic family
    const bool wide = read16(font, record) != 1;  // Unicode and Windows records are UTF-16BE
    for (std::size_t i = 0; i < length; ++i) {
      // Two bytes make one wide character, the high one zero. The string keeps its length, since
      // the record still states it: the 7 replacement characters leave four spaces of the 11 in
      // "DejaVu Sans", and the check below expects them.
      const std::size_t character = wide ? i / 2 : i;
      const char c = character < replacement.size() ? replacement[character] : ' ';
      font[at + i] = wide && i % 2 == 0 ? '\0' : c;
    }
  });
  const std::string body = bodyOf(renderFont(folder.write("hostile.ttf", hostile)).html);
  EXPECT_NE(body.find("<span>Family</span><b>&lt;b&gt;&amp;&quot;&#39;x    </b>"), std::string::npos);
}

TEST(FontPage, FailuresInTheirOrder) {
  orvane::testing::TemporaryDirectory folder;
  EXPECT_EQ(pagetest::renderErrorOf([&] { renderFont(folder.write("x.ttf", "this is text, not a font\n")); }),
            Kind::unsupportedEncoding);
  // A missing file fails with the same kind as a file that is no font.
  EXPECT_EQ(pagetest::renderErrorOf([&] { renderFont((folder / "missing.ttf")); }), Kind::unsupportedEncoding);
  // A bitmap font in text form is a font to FreeType, but not a TrueType or OpenType one.
  const std::string bdf =
      "STARTFONT 2.1\nFONT -misc-fixed-medium-r-normal--8-80-75-75-c-50-iso10646-1\nSIZE 8 75 75\n"
      "FONTBOUNDINGBOX 5 8 0 -1\nSTARTPROPERTIES 2\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\n"
      "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 5 0\nBBX 5 8 0 -1\nBITMAP\n00\n00\n00\n00\n00\n00\n00\n00\n"
      "ENDCHAR\nENDFONT\n";
  EXPECT_EQ(pagetest::renderErrorOf([&] { renderFont(folder.write("bitmap.ttf", bdf)); }), Kind::unsupportedEncoding);
  // Fonts are read whole into the page, so the size limit holds for them too.
  std::string padded = fileContents(fontFolder + "DejaVuSans.ttf");
  padded.resize(maximumDataBytes + 1, '\0');
  EXPECT_EQ(pagetest::renderErrorOf([&] { renderFont(folder.write("padded.ttf", padded)); }), Kind::tooLarge);
  // Exactly the limit is still accepted. The added zeros lie behind the font's tables, where no
  // table offset points, so the font still loads.
  padded.resize(maximumDataBytes);
  EXPECT_NO_THROW(renderFont(folder.write("exact.ttf", padded)));
}
