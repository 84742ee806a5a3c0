#pragma once
// Images in the manner of the platform: a size in points, a template flag
// (the system tints template images), and content that is drawn afresh into
// whatever rectangle and scale it is asked for. Content comes from a drawing
// routine, from an SVG file (librsvg), or from the system's named symbols.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Error.hpp"
#include "Platform/HostUI/Graphics.hpp"

namespace orvane::platform {

class ImageError : public Error {
 public:
  enum class Kind { writeFailed };
  ImageError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// Pixels of a rendered image: premultiplied ARGB, one 32-bit word per pixel,
// rows top to bottom.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  static std::uint8_t alpha(std::uint32_t p) { return p >> 24; }
  static std::uint8_t red(std::uint32_t p) { return (p >> 16) & 0xFF; }
  static std::uint8_t green(std::uint32_t p) { return (p >> 8) & 0xFF; }
  static std::uint8_t blue(std::uint32_t p) { return p & 0xFF; }
};

class Image {
 public:
  // Draws the image's content into a rectangle of the context; returns
  // whether anything was drawn.
  using DrawingHandler = std::function<bool(GraphicsContext&, Rect)>;

  // An image whose content is `handler`, run whenever the image is drawn.
  // With `flipped` false the handler sees unflipped coordinates (origin at
  // the lower left), as the platform gives them.
  static std::shared_ptr<Image> make(Size size, bool flipped, DrawingHandler handler);
  // The SVG file's drawing at its intrinsic size; nullptr when the file is
  // missing or is not an SVG librsvg can read.
  static std::shared_ptr<Image> fromSVGFile(const std::string& path);
  // The system symbol of that name; nullptr when the system has none.
  static std::shared_ptr<Image> systemSymbol(std::string_view name,
                                             std::optional<std::string> accessibilityDescription = std::nullopt);
  // Whether the system's symbol set knows `name`.
  static bool hasSystemSymbol(std::string_view name);

  // A symbol image drawn in the colours of `palette`; nullptr when this image
  // is not a symbol or the palette is empty.
  std::shared_ptr<Image> withPaletteColors(std::vector<Color> palette) const;

  Size size() const { return size_; }
  void setSize(Size size) { size_ = size; }
  bool isTemplate() const { return isTemplate_; }
  void setTemplate(bool isTemplate) { isTemplate_ = isTemplate; }
  const std::optional<std::string>& symbolName() const { return symbolName_; }
  const std::optional<std::string>& accessibilityDescription() const { return accessibilityDescription_; }
  const std::vector<Color>& paletteColors() const { return palette_; }

  // Draws the whole image scaled into `rect` with `operation` at `fraction`
  // opacity; the image stands upright whichever way the context is flipped.
  bool draw(GraphicsContext& context, Rect rect, CompositingOperation operation, double fraction) const;

  // Renders the image at `scale` pixels per point onto a transparent bitmap.
  Bitmap render(double scale = 1) const;
  // Renders as render() does and writes a PNG file; throws ImageError.
  void writePNG(const std::string& path, double scale = 1) const;

 private:
  Image() = default;
  Image(const Image&) = default;
  // Draws the content into the rectangle (0, 0, size) of a context whose
  // origin is its upper-left corner.
  std::function<bool(const Image& self, void* cairoContext, Size size)> content_;
  Size size_;
  bool isTemplate_ = false;
  std::optional<std::string> symbolName_;
  std::optional<std::string> accessibilityDescription_;
  std::vector<Color> palette_;
};

}  // namespace orvane::platform
