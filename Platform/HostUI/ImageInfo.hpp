#pragma once
// What an image file is and how many pixels it has, read from the format's
// header alone: the target system's image source reports both without
// decoding. The kind comes from the bytes, never from the name (an SVG named
// ".png" is an SVG). Reads a bounded number of bytes whatever the file holds:
// the fixed headers of PNG, GIF, BMP, WebP and ICO, the segment headers of a
// JPEG up to its frame header, the first directory of a TIFF, the primary
// item's properties in a HEIF or AVIF file's first megabyte of "meta", and
// the root element's start tag of an SVG within its first 64 KiB.
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::platform {

struct ImageProperties {
  std::string_view filenameExtension;  // "png", "svg", ...
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const ImageProperties&, const ImageProperties&) = default;
};

// Absent when the open file `fd` is not an image of a kind named above, or
// its header gives no positive width and height.
std::optional<ImageProperties> imageProperties(int fd);

}  // namespace orvane::platform
