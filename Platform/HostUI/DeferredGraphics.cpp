// The functions of cairo and librsvg that the images and the glyphs call
// (Image.cpp, Graphics.cpp, SystemSymbols.cpp), loaded on first use
// (Platform/Process/DeferredLibrary.hpp), one line each.
//
// The graphics stack (librsvg, cairo, and pango, X11 and glib behind them)
// brings some thirty shared libraries, and loading them at start-up took
// longer than most commands' own work: only commands that draw a glyph or an
// SVG load them. The GLib functions librsvg's callers need are shared with
// the keychain (Platform/Process/DeferredGLib.cpp).
#include <cairo.h>
#include <librsvg/rsvg.h>

#include "Platform/Process/DeferredLibrary.hpp"

namespace {
namespace lib {
// Being constexpr, both are ready before any code runs, so a wrapper called from another file's
// static initializer can use them. The ".so.2" endings name the binary interface, which a later
// incompatible library would not share.
constexpr orvane::platform::DeferredLibrary cairo{"libcairo.so.2"}, rsvg{"librsvg-2.so.2"};
}  // namespace lib
}  // namespace

extern "C" {
// Drawing and PNG writing.
void (cairo_arc)(cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2) { ORVANE_DEFERRED(lib::cairo, cairo_arc)(cr, xc, yc, radius, angle1, angle2); }
// The brackets around a function's name keep a macro of that name from expanding there. With C
// linkage these definitions answer to the library's own symbol names, so each signature must agree
// with the header.
void (cairo_close_path)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_close_path)(cr); }
// The context takes its own reference to the surface, so the caller may drop its reference first.
// Failure shows in the context's status, not as a null result.
cairo_t* (cairo_create)(cairo_surface_t* target) { return ORVANE_DEFERRED(lib::cairo, cairo_create)(target); }
void (cairo_destroy)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_destroy)(cr); }
// Filling also clears the path; drawing the same outline again means building it again.
void (cairo_fill)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_fill)(cr); }
cairo_surface_t* (cairo_image_surface_create)(cairo_format_t format, int width, int height) { return ORVANE_DEFERRED(lib::cairo, cairo_image_surface_create)(format, width, height); }
// The pixels are not copied: the buffer must outlive the surface, and the stride must be one that
// cairo accepts for the format and width.
cairo_surface_t* (cairo_image_surface_create_for_data)(unsigned char* data, cairo_format_t format, int width, int height, int stride) { return ORVANE_DEFERRED(lib::cairo, cairo_image_surface_create_for_data)(data, format, width, height, stride); }
unsigned char* (cairo_image_surface_get_data)(cairo_surface_t* surface) { return ORVANE_DEFERRED(lib::cairo, cairo_image_surface_get_data)(surface); }
// Bytes from one row to the next, which may exceed what the pixels need: an A8 image 5 pixels wide
// usually has a stride of 8.
int (cairo_image_surface_get_stride)(cairo_surface_t* surface) { return ORVANE_DEFERRED(lib::cairo, cairo_image_surface_get_stride)(surface); }
// An arc is joined by a line to the current point if there is one, so a separate shape starts from
// an empty path.
void (cairo_new_path)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_new_path)(cr); }
void (cairo_paint_with_alpha)(cairo_t* cr, double alpha) { ORVANE_DEFERRED(lib::cairo, cairo_paint_with_alpha)(cr, alpha); }
// Ends the group begun by cairo_push_group and makes it the source. The pair also saves and
// restores the state, so changes made inside the group do not leak out.
void (cairo_pop_group_to_source)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_pop_group_to_source)(cr); }
void (cairo_push_group)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_push_group)(cr); }
void (cairo_rectangle)(cairo_t* cr, double x, double y, double width, double height) { ORVANE_DEFERRED(lib::cairo, cairo_rectangle)(cr, x, y, width, height); }
// Needs an earlier cairo_save; one restore too many puts the context into an error state, after
// which drawing has no effect.
void (cairo_restore)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_restore)(cr); }
void (cairo_save)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_save)(cr); }
void (cairo_scale)(cairo_t* cr, double sx, double sy) { ORVANE_DEFERRED(lib::cairo, cairo_scale)(cr, sx, sy); }
// Measured in user space as it stands when the stroke is drawn, so a later cairo_scale changes the
// visible width.
void (cairo_set_line_width)(cairo_t* cr, double width) { ORVANE_DEFERRED(lib::cairo, cairo_set_line_width)(cr, width); }
void (cairo_set_operator)(cairo_t* cr, cairo_operator_t op) { ORVANE_DEFERRED(lib::cairo, cairo_set_operator)(cr, op); }
void (cairo_set_source_rgba)(cairo_t* cr, double red, double green, double blue, double alpha) { ORVANE_DEFERRED(lib::cairo, cairo_set_source_rgba)(cr, red, green, blue, alpha); }
const char* (cairo_status_to_string)(cairo_status_t status) { return ORVANE_DEFERRED(lib::cairo, cairo_status_to_string)(status); }
void (cairo_stroke)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_stroke)(cr); }
void (cairo_surface_destroy)(cairo_surface_t* surface) { ORVANE_DEFERRED(lib::cairo, cairo_surface_destroy)(surface); }
// Needed before the pixels are read directly, as drawing may still be pending.
void (cairo_surface_flush)(cairo_surface_t* surface) { ORVANE_DEFERRED(lib::cairo, cairo_surface_flush)(surface); }
// write_func may be called many times, but only before this returns, so the closure can live on
// the caller's stack.
cairo_status_t (cairo_surface_write_to_png_stream)(cairo_surface_t* surface, cairo_write_func_t write_func, void* closure) { return ORVANE_DEFERRED(lib::cairo, cairo_surface_write_to_png_stream)(surface, write_func, closure); }
void (cairo_translate)(cairo_t* cr, double tx, double ty) { ORVANE_DEFERRED(lib::cairo, cairo_translate)(cr, tx, ty); }
// Gives FALSE when the document has no size in pixels of its own, as with a width in percent.
gboolean (rsvg_handle_get_intrinsic_size_in_pixels)(RsvgHandle* handle, gdouble* out_width, gdouble* out_height) { return ORVANE_DEFERRED(lib::rsvg, rsvg_handle_get_intrinsic_size_in_pixels)(handle, out_width, out_height); }
// Null on failure, with the error filled in if one was passed. The caller owns the handle and
// releases it with g_object_unref.
RsvgHandle* (rsvg_handle_new_from_file)(const gchar* filename, GError** error) { return ORVANE_DEFERRED(lib::rsvg, rsvg_handle_new_from_file)(filename, error); }
gboolean (rsvg_handle_render_document)(RsvgHandle* handle, cairo_t* cr, const RsvgRectangle* viewport, GError** error) { return ORVANE_DEFERRED(lib::rsvg, rsvg_handle_render_document)(handle, cr, viewport, error); }
}
