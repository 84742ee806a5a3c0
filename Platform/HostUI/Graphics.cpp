/*
 * Fills plain and rounded rectangles on a cairo context in the current fill colour. Each fill sets
 * its operator and source between save and restore, so the caller's settings survive.
 */
#include "Platform/HostUI/Graphics.hpp"

#include <algorithm>
#include <cmath>

#include <cairo.h>

namespace orvane::platform {
namespace {

cairo_operator_t cairoOperator(CompositingOperation operation) {
  switch (operation) {
    case CompositingOperation::sourceOver: return CAIRO_OPERATOR_OVER;
    case CompositingOperation::sourceAtop: return CAIRO_OPERATOR_ATOP;
    // SOURCE overwrites colour and alpha alike, so a transparent fill clears the rectangle.
    case CompositingOperation::copy: return CAIRO_OPERATOR_SOURCE;
  }
  return CAIRO_OPERATOR_OVER;
}

}  // namespace

void GraphicsContext::fill(Rect rect, CompositingOperation operation) {
  auto* cr = static_cast<cairo_t*>(cairo_);
  cairo_save(cr);
  cairo_set_operator(cr, cairoOperator(operation));
  cairo_set_source_rgba(cr, fill_.red, fill_.green, fill_.blue, fill_.alpha);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

void GraphicsContext::fillRoundedRect(Rect rect, double xRadius, double yRadius) {
  auto* cr = static_cast<cairo_t*>(cairo_);
  // Half the side is the limit, so opposite corners never overlap: width 10 turns xRadius 8 into
  // 5.
  const double rx = std::clamp(xRadius, 0.0, rect.width / 2);
  const double ry = std::clamp(yRadius, 0.0, rect.height / 2);
  cairo_save(cr);
  cairo_new_path(cr);
  // A zero radius would make the scale below singular and put the cairo context into an error
  // state.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  } else {
    // Elliptical corners: draw unit arcs in a scaled space, one per corner.
    const double corners[4][3] = {{rect.x + rect.width - rx, rect.y + ry, -M_PI / 2},
                                  {rect.x + rect.width - rx, rect.y + rect.height - ry, 0},
                                  {rect.x + rx, rect.y + rect.height - ry, M_PI / 2},
                                  {rect.x + rx, rect.y + ry, M_PI}};
    // cairo_arc joins each arc to the previous one with a line, which draws the straight edges.
    for (const auto& c : corners) {
      cairo_save(cr);
      cairo_translate(cr, c[0], c[1]);
      cairo_scale(cr, rx, ry);
      cairo_arc(cr, 0, 0, 1, c[2], c[2] + M_PI / 2);
      // Undoes the scaling but keeps the path, which cairo_restore leaves alone.
      cairo_restore(cr);
    }
    cairo_close_path(cr);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, fill_.red, fill_.green, fill_.blue, fill_.alpha);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace orvane::platform
