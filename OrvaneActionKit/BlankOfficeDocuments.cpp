/*
 * Assembles two fixed Office packages from XML literals that the compiler joins, so the parts cost
 * no work at run time. Macros carry the text that parts share and are undefined after the last
 * part. The static_asserts pin each part's size, and each data() function pairs the parts with
 * their entry names and passes the table to StoredZIPBuilder. The parts find one another by path
 * and relationship id, so a path or id changed in one literal has to change in the others and in
 * the entry table.
 */
#include "OrvaneActionKit/BlankOfficeDocuments.hpp"

#include <array>
#include <string_view>

#include "OrvaneActionKit/StoredZIPBuilder_p.hpp"

namespace orvane {
namespace {

// Each part: an XML declaration line, the root's start tag, one line per child
// of the root (indented by two spaces), the root's end tag, no final newline.
// The namespace and relationship URIs are the transitional (2006) ones.

#define ORVANE_XML_DECLARATION "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
// Macros rather than constants, because only literals can be joined by standing side by side. This
// one serves both as the namespace of the r: prefix and as the stem of relationship types, which
// add "/officeDocument", "/worksheet" or "/styles"; hence no slash at its end.
#define ORVANE_OFFICE_RELATIONSHIPS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define ORVANE_SPREADSHEET_MAIN "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
// Leaves the Types element open: each user adds its Override lines and the end tag. The rels
// default covers the .rels parts, but the xml default says only plain XML, so a part with a type
// of its own needs an Override.
#define ORVANE_CONTENT_TYPES_START                                                                                \
  ORVANE_XML_DECLARATION                                                                                          \
  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"                              \
  "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n" \
  "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
#define ORVANE_RELATIONSHIPS_START \
  ORVANE_XML_DECLARATION "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"

// PartName is absolute within the package and starts with a slash, while the ZIP entry for the
// same part is named without it.
constexpr std::string_view documentContentTypes =
    ORVANE_CONTENT_TYPES_START
    "  <Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
    "</Types>";

// The entry point of the package: a reader starts here and follows the officeDocument relationship
// to the main part. The target is relative to the package root.
constexpr std::string_view documentPackageRelationships =
    ORVANE_RELATIONSHIPS_START
    "  <Relationship Id=\"rId1\" Type=\"" ORVANE_OFFICE_RELATIONSHIPS "/officeDocument\" Target=\"word/document.xml\"/>\n"
    "</Relationships>";

constexpr std::string_view documentMain =
    ORVANE_XML_DECLARATION
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
    "  <w:body><w:p/><w:sectPr/></w:body>\n"
    "</w:document>";

// The workbook, its sheet and its styles each have a type of their own, so a further sheet would
// need another Override here, besides its relationship, its sheet element and its ZIP entry.
constexpr std::string_view workbookContentTypes =
    ORVANE_CONTENT_TYPES_START
    "  <Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>\n"
    "  <Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>\n"
    "  <Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>\n"
    "</Types>";

constexpr std::string_view workbookPackageRelationships =
    ORVANE_RELATIONSHIPS_START
    "  <Relationship Id=\"rId1\" Type=\"" ORVANE_OFFICE_RELATIONSHIPS "/officeDocument\" Target=\"xl/workbook.xml\"/>\n"
    "</Relationships>";

// The r:id must equal the Id of the worksheet relationship in workbookRelationships; that link,
// not the sheet's name, leads to the sheet's file.
constexpr std::string_view workbook =
    ORVANE_XML_DECLARATION
    "<workbook xmlns=\"" ORVANE_SPREADSHEET_MAIN "\" xmlns:r=\"" ORVANE_OFFICE_RELATIONSHIPS "\">\n"
    "  <sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>\n"
    "</workbook>";

// Targets are relative to the folder of xl/workbook.xml, so "worksheets/sheet1.xml" means
// xl/worksheets/sheet1.xml. The workbook does not mention rId2, as the styles part is found by its
// relationship type.
constexpr std::string_view workbookRelationships =
    ORVANE_RELATIONSHIPS_START
    "  <Relationship Id=\"rId1\" Type=\"" ORVANE_OFFICE_RELATIONSHIPS "/worksheet\" Target=\"worksheets/sheet1.xml\"/>\n"
    "  <Relationship Id=\"rId2\" Type=\"" ORVANE_OFFICE_RELATIONSHIPS "/styles\" Target=\"styles.xml\"/>\n"
    "</Relationships>";

// The one part whose child stands on the root's line.
constexpr std::string_view worksheet =
    ORVANE_XML_DECLARATION "<worksheet xmlns=\"" ORVANE_SPREADSHEET_MAIN "\"><sheetData/></worksheet>";

// Each count has to match the number of children, and the ids are positions from 0: the one cell
// format uses font 0, fill 0, border 0 and style format 0. Two fills are listed because Excel
// reserves the first two for none and gray125.
constexpr std::string_view styles =
    ORVANE_XML_DECLARATION
    "<styleSheet xmlns=\"" ORVANE_SPREADSHEET_MAIN "\">\n"
    "  <fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Aptos\"/><family val=\"2\"/><scheme val=\"minor\"/>"
    "</font></fonts>\n"
    "  <fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
    "</fill></fills>\n"
    "  <borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>\n"
    "  <cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>\n"
    "  <cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>\n"
    "  <cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>\n"
    "</styleSheet>";

#undef ORVANE_RELATIONSHIPS_START
#undef ORVANE_CONTENT_TYPES_START
#undef ORVANE_SPREADSHEET_MAIN
#undef ORVANE_OFFICE_RELATIONSHIPS
#undef ORVANE_XML_DECLARATION

// The part sizes are part of the format we promise; a slip in a literal shows
// here rather than in a file a user cannot open.
static_assert(documentContentTypes.size() == 440 && documentPackageRelationships.size() == 302 &&
              documentMain.size() == 190);
// With ZIP framing these sizes give the file size. The six parts total 2,621 bytes; six entries
// take 30 + 46 header bytes each, their names (108 bytes) appear twice, and the end record takes
// 22: 2,621 + 456 + 216 + 22 = 3,315.
static_assert(workbookContentTypes.size() == 696 && workbookPackageRelationships.size() == 300 &&
              workbook.size() == 288 && workbookRelationships.size() == 431 && worksheet.size() == 157 &&
              styles.size() == 749);

}  // namespace

std::string BlankDOCX::data() {
  // The views point at literals with static lifetime, so the table can be static too. Its declared
  // length has to follow the number of rows.
  static constexpr std::array<StoredZIPBuilder::NamedData, 3> parts{{
      {"[Content_Types].xml", documentContentTypes},
      {"_rels/.rels", documentPackageRelationships},
      {"word/document.xml", documentMain},
  }};
  return StoredZIPBuilder::archive(parts);
}

std::string BlankXLSX::data() {
  static constexpr std::array<StoredZIPBuilder::NamedData, 6> parts{{
      {"[Content_Types].xml", workbookContentTypes},
      {"_rels/.rels", workbookPackageRelationships},
      {"xl/workbook.xml", workbook},
      {"xl/_rels/workbook.xml.rels", workbookRelationships},
      {"xl/worksheets/sheet1.xml", worksheet},
      {"xl/styles.xml", styles},
  }};
  return StoredZIPBuilder::archive(parts);
}

}  // namespace orvane
