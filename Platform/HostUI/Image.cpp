#include "Platform/HostUI/Image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "Platform/Files/FileOperations.hpp"

namespace orvane::platform {
namespace {

// One SVG document; librsvg handles are not safe to render from two threads.
struct SVGDocument {
  std::mutex mutex;
  RsvgHandle* handle = nullptr;
  ~SVGDocument() {
    if (handle) g_object_unref(handle);
  }
};

struct Surface {
  cairo_surface_t* surface;
  cairo_t* cr;
  Surface(int width, int height)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr(cairo_create(surface)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};

// Pixel dimensions for a size at a scale, at least one pixel and bounded so a
// hostile size cannot ask for gigabytes.
int pixels(double points, double scale) {
  constexpr double maximum = 8192;
  const double p = std::ceil(points * scale);
  if (!(p >= 1)) return 1;
  return static_cast<int>(std::min(p, maximum));
}

}  // namespace

std::shared_ptr<Image> Image::make(Size size, bool flipped, DrawingHandler handler) {
  auto image = std::shared_ptr<Image>(new Image());
  image->size_ = size;
  image->content_ = [flipped, handler = std::move(handler)](const Image&, void* cairoContext, Size size) {
    auto* cr = static_cast<cairo_t*>(cairoContext);
    if (!flipped) {
      cairo_translate(cr, 0, size.height);
      cairo_scale(cr, 1, -1);
    }
    GraphicsContext context(cr, !flipped);
    return handler ? handler(context, Rect{0, 0, size.width, size.height}) : false;
  };
  return image;
}

std::shared_ptr<Image> Image::fromSVGFile(const std::string& path) {
  auto document = std::make_shared<SVGDocument>();
  GError* error = nullptr;
  document->handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (!document->handle) {
    if (error) g_error_free(error);
    return nullptr;
  }
  double width = 0;
  double height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(document->handle, &width, &height) || width <= 0 || height <= 0) {
    width = 16;
    height = 16;
  }
  auto image = std::shared_ptr<Image>(new Image());
  image->size_ = {width, height};
  image->content_ = [document](const Image&, void* cairoContext, Size size) {
    std::lock_guard lock(document->mutex);
    const RsvgRectangle viewport{0, 0, size.width, size.height};
    GError* renderError = nullptr;
    const bool drawn = rsvg_handle_render_document(document->handle, static_cast<cairo_t*>(cairoContext),
                                                   &viewport, &renderError);
    if (renderError) g_error_free(renderError);
    return drawn;
  };
  return image;
}

bool Image::draw(GraphicsContext& context, Rect rect, CompositingOperation operation, double fraction) const {
  if (!content_ || size_.width <= 0 || size_.height <= 0 || rect.width <= 0 || rect.height <= 0) return false;
  auto* cr = static_cast<cairo_t*>(context.cairoContext());
  cairo_save(cr);
  // Draw into a group first so that the content's own compositing stays
  // within the image, then composite the group onto the context.
  cairo_push_group(cr);
  cairo_translate(cr, rect.x, rect.y);
  if (context.isYUp()) {
    cairo_translate(cr, 0, rect.height);
    cairo_scale(cr, 1, -1);
  }
  cairo_scale(cr, rect.width / size_.width, rect.height / size_.height);
  const bool drawn = content_(*this, cr, size_);
  cairo_pop_group_to_source(cr);
  switch (operation) {
    case CompositingOperation::sourceOver: cairo_set_operator(cr, CAIRO_OPERATOR_OVER); break;
    case CompositingOperation::sourceAtop: cairo_set_operator(cr, CAIRO_OPERATOR_ATOP); break;
    case CompositingOperation::copy: cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE); break;
  }
  if (drawn) cairo_paint_with_alpha(cr, std::clamp(fraction, 0.0, 1.0));
  cairo_restore(cr);
  return drawn;
}

Bitmap Image::render(double scale) const {
  const int width = pixels(size_.width, scale);
  const int height = pixels(size_.height, scale);
  Surface s(width, height);
  GraphicsContext context(s.cr, false);
  draw(context, Rect{0, 0, static_cast<double>(width), static_cast<double>(height)}, CompositingOperation::sourceOver,
       1);
  cairo_surface_flush(s.surface);
  Bitmap bitmap{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  const unsigned char* data = cairo_image_surface_get_data(s.surface);
  const int stride = cairo_image_surface_get_stride(s.surface);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    std::copy(row, row + width, bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
  }
  return bitmap;
}

void Image::writePNG(const std::string& path, double scale) const {
  const Bitmap bitmap = render(scale);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data())), CAIRO_FORMAT_ARGB32,
      bitmap.width, bitmap.height, bitmap.width * 4);
  // Encoded in memory and written by us, so that a failure names the file and
  // the system's reason, not the library's "error while writing to output stream".
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  const std::string failure = "could not write \"" + path + "\": ";
  if (status != CAIRO_STATUS_SUCCESS)
    throw ImageError(ImageError::Kind::writeFailed, failure + cairo_status_to_string(status));
  try {
    // An image asked for is the user's file: the umask decides who reads it.
    FileOperations::standard().writeAtomicallyFollowingUmask(path, png);
  } catch (const FileError& error) {
    // Said as the image's own failure: the file and the system's reason.
    throw ImageError(ImageError::Kind::writeFailed,
                     failure + (error.code() != 0 ? std::strerror(error.code()) : error.what()));
  }
}

}  // namespace orvane::platform
