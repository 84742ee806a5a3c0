#pragma once
// An image's pixel size read from its header, without decoding the pixels
// (gdk-pixbuf's file-info probe), as the platform's image source reports
// the properties of image 0.
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::platform {

struct ImagePixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const ImagePixelSize&, const ImagePixelSize&) = default;
};

// Absent when the file is missing or is not an image the platform can read.
std::optional<ImagePixelSize> imagePixelSize(const std::string& path);

}  // namespace orvane::platform
