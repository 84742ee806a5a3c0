/*
 * Tests the ZIP writer and the blank Office documents packed with it. readStoredArchive is a
 * second, independent reading of the format: it uses literal offsets and signatures and zlib's CRC
 * rather than the kit's constants, so an error in those is not repeated here. The documents are
 * checked first byte by byte against the sizes in blankDocuments, then by outside programs that
 * must open them. The remaining tests cover the writer's edge cases and its checksum.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OrvaneActionKit/BlankOfficeDocuments.hpp"
#include "OrvaneActionKit/StoredZIPBuilder_p.hpp"
#include "TestSupport/Programs.hpp"
#include "Platform/Core/Error.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using orvane::testing::runProgram;

namespace {

// Little-endian. at() throws when an archive is cut short, so a bad offset fails the test instead
// of reading past the end.
std::uint32_t read16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes.at(at)) | static_cast<unsigned char>(bytes.at(at + 1)) << 8;
}
std::uint32_t read32(const std::string& bytes, std::size_t at) { return read16(bytes, at) | read16(bytes, at + 2) << 16; }

// The inner call with a null buffer returns zlib's starting value, which the outer call continues
// over the data.
std::uint32_t zlibCRC(const std::string& data) {
  return static_cast<std::uint32_t>(
      ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct ListedEntry {
  std::string name;
  std::string data;
};

// Reads the archive the way a strict reader does, checking every fixed field
// of both headers and the end record against the stored-entry layout.
std::vector<ListedEntry> readStoredArchive(const std::string& zip) {
  std::vector<ListedEntry> entries;
  std::vector<std::uint32_t> offsets;
  std::size_t at = 0;
  // Stops at the first other signature: the central directory's, or the end record's when there
  // are no entries.
  while (read32(zip, at) == 0x04034B50) {
    EXPECT_EQ(read16(zip, at + 4), 20u);
    EXPECT_EQ(read16(zip, at + 6), 0x0800u);
    EXPECT_EQ(read16(zip, at + 8), 0u);
    EXPECT_EQ(read32(zip, at + 10), 0u) << "time and date";
    // With nothing compressed, the sizes at 18 and 22 must agree, and this one also tells where
    // the data ends.
    const auto size = read32(zip, at + 18);
    EXPECT_EQ(read32(zip, at + 22), size);
    const auto nameLength = read16(zip, at + 26);
    EXPECT_EQ(read16(zip, at + 28), 0u);
    ListedEntry entry{zip.substr(at + 30, nameLength), zip.substr(at + 30 + nameLength, size)};
    EXPECT_EQ(read32(zip, at + 14), zlibCRC(entry.data)) << entry.name;
    // Noted before `at` moves on, because the central header must point at the start of the local
    // one.
    offsets.push_back(static_cast<std::uint32_t>(at));
    at += 30 + nameLength + size;
    entries.push_back(std::move(entry));
  }
  const std::size_t directoryStart = at;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(read32(zip, at), 0x02014B50u);
    EXPECT_EQ(read16(zip, at + 4), 20u);
    // The central header has two extra bytes, "made by", after its signature, so the shared fields
    // start at 6 there and at 4 locally. The 24 bytes run from "version needed" through the name
    // length; the extra-field length follows separately.
    EXPECT_EQ(zip.compare(at + 6, 24, zip, offsets[i] + 4, 24), 0) << "central fields repeat the local ones";
    EXPECT_EQ(read16(zip, at + 30), 0u);
    EXPECT_EQ(read32(zip, at + 32), 0u);  // comment length, disk start
    EXPECT_EQ(read16(zip, at + 36), 0u);
    EXPECT_EQ(read32(zip, at + 38), 0u);
    EXPECT_EQ(read32(zip, at + 42), offsets[i]);
    EXPECT_EQ(zip.substr(at + 46, read16(zip, at + 28)), entries[i].name);
    at += 46 + read16(zip, at + 28);
  }
  EXPECT_EQ(read32(zip, at), 0x06054B50u);
  EXPECT_EQ(read32(zip, at + 4), 0u);
  EXPECT_EQ(read16(zip, at + 8), entries.size());
  EXPECT_EQ(read16(zip, at + 10), entries.size());
  // `at` has not moved since the last central header, so it still marks the start of the end
  // record, and the difference is the directory's size.
  EXPECT_EQ(read32(zip, at + 12), at - directoryStart);
  EXPECT_EQ(read32(zip, at + 16), directoryStart);
  EXPECT_EQ(read16(zip, at + 20), 0u);
  EXPECT_EQ(at + 22, zip.size()) << "nothing after the end record";
  return entries;
}

// What a blank document must look like, written out by hand, so a deliberate change to its
// contents needs new numbers here.
struct BlankDocumentCase {
  std::string extension;
  std::string bytes;
  // Follows from `parts`: 22 for the end record, 76 of headers per part, each name twice, and the
  // data. For docx that is 22 + 3 x 76 + 2 x 47 + 932 = 1276.
  std::size_t size;
  // Names and data sizes in archive order.
  std::vector<std::pair<std::string, std::size_t>> parts;
  std::string pythonCheck;  // opens argv[1] and asserts it is empty
};

std::vector<BlankDocumentCase> blankDocuments() {
  return {
      {"docx", BlankDOCX::data(), 1276,
       {{"[Content_Types].xml", 440}, {"_rels/.rels", 302}, {"word/document.xml", 190}},
       "import sys, docx\n"
       "d = docx.Document(sys.argv[1])\n"
       "assert [p.text for p in d.paragraphs] == [''], d.paragraphs\n"
       "assert len(d.sections) == 1 and not d.tables\n"},
      {"xlsx", BlankXLSX::data(), 3315,
       {{"[Content_Types].xml", 696},
        {"_rels/.rels", 300},
        {"xl/workbook.xml", 288},
        {"xl/_rels/workbook.xml.rels", 431},
        {"xl/worksheets/sheet1.xml", 157},
        {"xl/styles.xml", 749}},
       "import sys, openpyxl\n"
       "wb = openpyxl.load_workbook(sys.argv[1])\n"
       "assert wb.sheetnames == ['Sheet1'], wb.sheetnames\n"
       "ws = wb['Sheet1']\n"
       "assert ws.max_row == 1 and ws.max_column == 1 and ws['A1'].value is None\n"
       "assert ws['A1'].font.name == 'Aptos' and ws['A1'].font.sz == 11\n"},
  };
}

}  // namespace

TEST(BlankOfficeDocuments, HaveTheExactSizesPartsAndLayoutOfAStoredZIP) {
  for (const auto& document : blankDocuments()) {
    SCOPED_TRACE(document.extension);
    EXPECT_EQ(document.bytes.size(), document.size);
    const auto entries = readStoredArchive(document.bytes);
    // Asserted because the loop indexes `parts` by the entries' count.
    ASSERT_EQ(entries.size(), document.parts.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].name, document.parts[i].first);
      EXPECT_EQ(entries[i].data.size(), document.parts[i].second) << entries[i].name;
      EXPECT_TRUE(entries[i].data.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"));
      EXPECT_NE(entries[i].data.back(), '\n');
    }
  }
  // Two calls must give identical bytes.
  EXPECT_EQ(BlankDOCX::data(), BlankDOCX::data());
  EXPECT_EQ(BlankXLSX::data(), BlankXLSX::data());
}

// unzip, 7zz and Python with its two document modules are required, and the test fails without
// them; only the LibreOffice conversion is optional.
TEST(BlankOfficeDocuments, PassZIPTestersAndOpenAsEmptyDocuments) {
  const orvane::testing::TemporaryDirectory folder;
  const bool haveOffice = orvane::testing::programExists("libreoffice");
  // A profile of its own, so that the check neither writes into the user's
  // nor waits on a running office's.
  std::string officeProfile = "-env:UserInstallation=file://";
  officeProfile += folder / "office-profile";
  for (const auto& document : blankDocuments()) {
    SCOPED_TRACE(document.extension);
    const auto file = folder.write("Blank." + document.extension, document.bytes);
    EXPECT_EQ(runProgram({"unzip", "-tq", file}).status, 0);
    EXPECT_EQ(runProgram({"7zz", "t", file}).status, 0);
    EXPECT_EQ(runProgram({"/usr/bin/python3", "-c", document.pythonCheck, file}).status, 0)
        << "the Debian python3-docx and python3-openpyxl come with scripts/install-deps";
    if (haveOffice) {
      // The office says 0 even when it could not open the file: only the PDF
      // shows it did, and each document gets a folder of its own for it.
      const auto pdfFolder = folder / document.extension;
      EXPECT_EQ(
          runProgram({"libreoffice", officeProfile, "--headless", "--convert-to", "pdf", "--outdir", pdfFolder, file})
              .status,
          0);
      // "test -s" succeeds only for a file that exists and is not empty.
      EXPECT_EQ(runProgram({"test", "-s", pdfFolder + "/Blank.pdf"}).status, 0);
    }
  }
  // Placed last so that the other checks have run for both documents before the test is reported
  // as skipped.
  if (!haveOffice) GTEST_SKIP() << "libreoffice is not installed; the conversion check did not run";
}

TEST(StoredZIPBuilder, WritesAnEmptyArchiveAndEmptyEntries) {
  const auto empty = StoredZIPBuilder::archive({});
  // With no entries the archive is the end record alone: a 4-byte signature and 18 zero bytes,
  // since all counts, sizes and offsets are 0.
  EXPECT_EQ(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));

  const std::vector<StoredZIPBuilder::NamedData> pairs{{"empty", ""}, {"é/ü.txt", "x"}};
  const auto zip = StoredZIPBuilder::archive(pairs);
  const auto entries = readStoredArchive(zip);
  ASSERT_EQ(entries.size(), 2u);
  // The first local header starts at 0, so 14 and 18 are its CRC and compressed size.
  EXPECT_EQ(read32(zip, 14), 0u) << "an empty entry's CRC";
  EXPECT_EQ(read32(zip, 18), 0u);
  EXPECT_EQ(entries[1].name, "é/ü.txt");
}

TEST(StoredZIPBuilder, RefusesANameLongerThanItsField) {
  // Kept in a variable because NamedData only views the text; a temporary would be gone before
  // archive reads it. 65,536 is one more than a 16-bit length can hold.
  const std::string longName(65536, 'n');
  const std::vector<StoredZIPBuilder::NamedData> pairs{{longName, ""}};
  EXPECT_THROW(StoredZIPBuilder::archive(pairs), Error);
  const std::string longestName(65535, 'n');
  const std::vector<StoredZIPBuilder::NamedData> fits{{longestName, ""}};
  // The longest allowed name is written twice, in the local and the central header: 22 + 30 + 46 +
  // 131,070 = 131,168 bytes.
  EXPECT_EQ(StoredZIPBuilder::archive(fits).size(), 22u + 30 + 46 + 2 * 65535);
}

TEST(StoredZIPBuilder, ChecksumAgreesWithZlib) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
  // The bytes from 0x80 up would expose a checksum that sign-extends its input, and the single
  // zero byte one that treats the data as a C string.
  const std::vector<std::string> inputs{"", "a", "123456789", std::string(1, '\0'), std::string(1, '\xFF'), allBytes,
                                        std::string(100000, '\xA5'), BlankXLSX::data()};
  for (const auto& input : inputs) EXPECT_EQ(StoredZIPBuilder::checksum(input), zlibCRC(input)) << input.size();
  // A fixed value, so this check holds without relying on zlib.
  EXPECT_EQ(StoredZIPBuilder::checksum("123456789"), 0xCBF43926u);  // the standard check value
}
