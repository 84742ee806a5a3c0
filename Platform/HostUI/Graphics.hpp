#pragma once
// Geometry, colours and a drawing context for images drawn on demand. The
// context wraps a cairo context without exposing cairo to its callers.
#include <compare>

namespace orvane::platform {

struct Size {
  double width = 0;
  double height = 0;
  auto operator<=>(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  Size size() const { return {width, height}; }
  auto operator<=>(const Rect&) const = default;
};

// A colour in the sRGB space, components from 0 to 1.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static Color white() { return {1, 1, 1, 1}; }
  // The system's colour for primary label text (light appearance).
  static Color labelColor() { return {0, 0, 0, 0.85}; }
  auto operator<=>(const Color&) const = default;
};

enum class CompositingOperation { sourceOver, sourceAtop, copy };

class GraphicsContext {
 public:
  // `cairoContext` is a cairo_t*. With `yUp` the origin is the lower-left
  // corner (the platform's unflipped coordinates); otherwise the upper-left.
  GraphicsContext(void* cairoContext, bool yUp) : cairo_(cairoContext), yUp_(yUp) {}

  void setFillColor(Color color) { fill_ = color; }
  Color fillColor() const { return fill_; }
  // Fills `rect` with the fill colour using `operation`.
  void fill(Rect rect, CompositingOperation operation);
  // Fills a rounded rectangle with the fill colour (source-over).
  void fillRoundedRect(Rect rect, double xRadius, double yRadius);

  void* cairoContext() const { return cairo_; }
  bool isYUp() const { return yUp_; }

 private:
  void* cairo_;
  bool yUp_;
  Color fill_{};
};

}  // namespace orvane::platform
