#include "Platform/ImageInfo.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace orvane::platform {

std::optional<ImagePixelSize> imagePixelSize(const std::string& path) {
  gint width = 0, height = 0;
  // Reads only as much of the file as the format's loader needs for its size.
  if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height)) return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;
  return ImagePixelSize{width, height};
}

}  // namespace orvane::platform
