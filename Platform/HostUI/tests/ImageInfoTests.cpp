// Kind and pixel size of an image from its header alone.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/HostUI/ImageInfo.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace orvane::platform {
namespace {

std::optional<ImageProperties> probe(const std::string& bytes) {
  orvane::testing::TemporaryDirectory folder;
  const std::string path = folder.write("image", bytes);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return imageProperties(fd.get());
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// ASCII text in UTF-16, with or without its byte order mark.
std::string utf16(std::string_view text, bool little, bool mark = true) {
  std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (char c : text) out += little ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

TEST(ImageInfo, KindAndSizeComeFromTheHeader) {
  const std::string exifPadding = bytes({0xFF, 0xE1, 0x10, 0x00}) + std::string(0x1000 - 2, 'x');
  const std::pair<std::string, std::optional<ImageProperties>> cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\0\x80", 24), ImageProperties{"png", 256, 128}},
      {"GIF89a" + bytes({0x10, 0x00, 0x20, 0x00}), ImageProperties{"gif", 16, 32}},
      {bytes({0xFF, 0xD8}) + exifPadding + bytes({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x30, 0x00, 0x40}),
       ImageProperties{"jpeg", 64, 48}},
      {"BM" + std::string(12, '\0') + bytes({40, 0, 0, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}),
       ImageProperties{"bmp", 5, 3}},
      {std::string("RIFF\0\0\0\0WEBPVP8X", 16) + std::string(8, '\0') + bytes({99, 0, 0, 49, 0, 0}) + std::string(4, '\0'),
       ImageProperties{"webp", 100, 50}},
      {std::string("II*\0\x08\0\0\0\x02\0", 10) + bytes({0, 1, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0}) +
           bytes({1, 1, 4, 0, 1, 0, 0, 0, 9, 0, 0, 0}),
       ImageProperties{"tiff", 7, 9}},
      {std::string("\0\0\1\0\1\0\0\x10", 8), ImageProperties{"ico", 256, 16}},
      {"<?xml version=\"1.0\"?>\n<!-- a drawing -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1in\" "
       "height='48pt'><rect/></svg>",
       ImageProperties{"svg", 96, 64}},
      {"<svg viewBox=\"0 0 300.4 150\" width=\"100%\"></svg>", ImageProperties{"svg", 300, 150}},
      {"<svg width=\"2em\" height=\"2em\"/>", std::nullopt},
      // The root element must come within the first 64 KiB; nothing past it is read.
      {"<!--" + std::string(70'000, ' ') + "--><svg width=\"1\" height=\"1\"/>", std::nullopt},
      {"<html><svg width=\"1\" height=\"1\"/></html>", std::nullopt},
      // A document type with an internal subset, as drawing programs write
      // it: its declarations, comments and instructions may hold ">" and "]".
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\" [\n"
       "\t<!ENTITY ns_a \"http://example.com/a>b/\">\n\t<!ENTITY ns_b 'x]>'>\n"
       "\t<!-- a > b ] c -->\n\t<?pi ]> ?>\n]>\n<svg xmlns=\"&ns_a;\" width=\"200px\" height=\"100px\"/>",
       ImageProperties{"svg", 200, 100}},
      {"<!DOCTYPE svg>\n<svg data-note=\"a > b\" width=\"3\" height=\"4\"/>", ImageProperties{"svg", 3, 4}},
      {"<!DOCTYPE svg [ <!ENTITY e \"x\"> <svg width=\"1\" height=\"1\"/>", std::nullopt},  // never closed
      {"<!DOCTYPE svg [<!ENTITY e \"" + std::string(70'000, 'x') + "\">]><svg width=\"1\" height=\"1\"/>",
       std::nullopt},
      {utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<svg width=\"3\" height=\"4\"/>", true),
       ImageProperties{"svg", 3, 4}},
      {utf16("<svg viewBox=\"0 0 30 20\"></svg>", false), ImageProperties{"svg", 30, 20}},
      // The 64 KiB head ends inside a surrogate pair: what comes before it is enough.
      {utf16("<svg width=\"3\" height=\"4\">" + std::string(32'766 - 26, ' '), true) + "\x3D\xD8\x00\xDE",
       ImageProperties{"svg", 3, 4}},
      {utf16("<svg width=\"3\" height=\"4\"/>", true, false), std::nullopt},  // UTF-16 without its mark is not XML
      {"plain text", std::nullopt},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x80", 24), std::nullopt},
  };
  for (const auto& [data, expected] : cases) EXPECT_EQ(probe(data), expected) << data.substr(0, 12);
}

// ISO base media boxes: a 32-bit size, a four-letter type, the body; a full
// box adds a version byte and three flag bytes.
std::string be32(std::uint32_t v) { return bytes({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }
std::string box(std::string_view type, const std::string& body) { return be32(8 + body.size()) + std::string(type) + body; }
std::string fullBox(std::string_view type, int version, int flags, const std::string& body) {
  return box(type, bytes({version, 0, 0, flags}) + body);
}
std::string ispe(std::uint32_t width, std::uint32_t height) { return fullBox("ispe", 0, 0, be32(width) + be32(height)); }

TEST(ImageInfo, HEIFAndAVIFSizesAreThePrimaryItemsOwn) {
  // A grid photo: the tiles' size comes first among the properties; the
  // primary item (2) is the whole picture.
  const std::string heicMeta =
      fullBox("meta", 0, 0,
              fullBox("pitm", 0, 0, bytes({0, 2})) +
                  box("iprp", box("ipco", ispe(512, 512) + ispe(4032, 3024)) +
                                  fullBox("ipma", 0, 0, be32(2) + bytes({0, 1, 1, 0x81}) + bytes({0, 2, 1, 0x82}))));
  const std::string heic = box("ftyp", "heic" + be32(0) + "mif1heic") + heicMeta + box("mdat", "xxxx");
  // Version 1 (32-bit item IDs) with two-byte indices, the meta box after another box.
  const std::string avifMeta = fullBox(
      "meta", 0, 0,
      fullBox("pitm", 0, 0, bytes({0, 1})) +
          box("iprp", box("ipco", box("pixi", "") + ispe(64, 32)) +
                          fullBox("ipma", 1, 1, be32(1) + be32(1) + bytes({2, 0x80, 0x01, 0x00, 0x02}))));
  const std::string avif = box("ftyp", "avif" + be32(0) + "mif1miafMA1B") + box("free", "") + avifMeta;

  const std::pair<std::string, std::optional<ImageProperties>> cases[] = {
      {heic, ImageProperties{"heic", 4032, 3024}},
      {avif, ImageProperties{"avif", 64, 32}},
      // A video file's brands are not an image's.
      {box("ftyp", "isom" + be32(0) + "mp41") + heicMeta, std::nullopt},
      // Truncated or lying boxes give nothing, and nothing past the file is read.
      {heic.substr(0, heic.size() - 30), std::nullopt},
      {box("ftyp", "heic" + be32(0)) + be32(0x7FFFFFF0) + "meta", std::nullopt},
      {box("ftyp", "heic" + be32(0)) + fullBox("meta", 0, 0, fullBox("pitm", 0, 0, bytes({0, 2}))), std::nullopt},
  };
  for (const auto& [data, expected] : cases) EXPECT_EQ(probe(data), expected) << data.size();
}

}  // namespace
}  // namespace orvane::platform
