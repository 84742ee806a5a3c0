#pragma once
// The product's small square glyph, drawn afresh at any size: a template
// image the system tints, the glyph filled with a colour, or a white glyph on
// a blue rounded square. The artwork is the kit's resource "OrvaneMenuIcon.svg".
#include <functional>
#include <memory>
#include <optional>

#include "Platform/HostUI/Graphics.hpp"
#include "Platform/HostUI/Image.hpp"

namespace orvane::OrvaneBrandGlyph {

// sRGB (42, 100, 166).
const platform::Color& blueBackground();

// A `size` by `size` image; a template image exactly when `color` is absent.
// With a colour the glyph's pixels take that colour. Without the resource
// the image draws nothing.
std::shared_ptr<platform::Image> make(double size, std::optional<platform::Color> color);

// A white glyph on a `blueBackground` rounded square with corner radius
// 0.17 x `size`; never a template image.
std::shared_ptr<platform::Image> makeColored(double size);

namespace detail {
// The glyph artwork as loaded once per process (null when missing).
std::shared_ptr<platform::Image> glyph();
// make() and makeColored() over a given artwork source, so that a missing
// resource can be shown without uninstalling it.
using GlyphSource = std::function<std::shared_ptr<platform::Image>()>;
std::shared_ptr<platform::Image> make(double size, std::optional<platform::Color> color, GlyphSource source);
std::shared_ptr<platform::Image> makeColored(double size, GlyphSource source);
}  // namespace detail

}  // namespace orvane::OrvaneBrandGlyph
