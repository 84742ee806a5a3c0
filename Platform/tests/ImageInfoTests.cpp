// Kind and pixel size of an image from its header alone.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "Platform/FileDescriptor.hpp"
#include "Platform/ImageInfo.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace orvane::platform {
namespace {

// Writes the bytes to a real file, because the function under test reads from a descriptor. Locals
// go in reverse order, so the descriptor is destroyed before the folder that holds its file.
std::optional<ImageProperties> probe(const std::string& bytes) {
  orvane::testing::TemporaryDirectory folder;
  const std::string path = folder.write("image", bytes);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return imageProperties(fd.get());
}

// Takes ints because values such as 0xFF would be a narrowing error in a list of signed chars.
// Zero bytes are kept.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(ImageInfo, KindAndSizeComeFromTheHeader) {
  // The length 0x1000 counts its own two bytes, hence 0x1000 - 2 bytes of filler. The frame header
  // with the size then starts at offset 4100, and the reader must skip there by segment length.
  const std::string exifPadding = bytes({0xFF, 0xE1, 0x10, 0x00}) + std::string(0x1000 - 2, 'x');
  // Sizes follow each format's own rules. JPEG puts height before width, a BMP height of -3 means
  // three rows stored top-down, WebP stores 99 for a width of 100, and an ICO width of 0 means
  // 256. In SVG, 1in is 96 pixels and 48pt is 48 * 96 / 72 = 64. A zero PNG width gives no result.
  // Literals with embedded NULs need the explicit length, or they would be cut short.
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
      {"plain text", std::nullopt},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x80", 24), std::nullopt},
  };
  for (const auto& [data, expected] : cases) EXPECT_EQ(probe(data), expected) << data.substr(0, 12);
}

}  // namespace
}  // namespace orvane::platform
