/*
 * Builds glyph images that draw themselves on demand: the handler fetches the artwork when it
 * runs, draws it and tints it if a colour was given. makeColored() layers a white glyph over a
 * blue rounded square. The detail versions take the artwork source as an argument, and the public
 * ones pass detail::glyph.
 */
#include "OrvaneActionKit/OrvaneBrandGlyph.hpp"

#include "OrvaneActionKit/OrvaneActionKitResources.hpp"

namespace orvane::OrvaneBrandGlyph {

using platform::Color;
using platform::CompositingOperation;
using platform::GraphicsContext;
using platform::Image;
using platform::Rect;

namespace {

// A fraction of the side length: a size of 100 gives a corner radius of 17.
constexpr double cornerRadiusRatio = 0.17;

Image::DrawingHandler glyphRoutine(std::optional<Color> color, detail::GlyphSource source) {
  // Colour and source are captured by value because the handler outlives this call.
  return [color, source = std::move(source)](GraphicsContext& context, Rect rect) {
    const auto artwork = source();
    // Without artwork the handler stops before the fill and reports false.
    if (!artwork) return false;
    artwork->draw(context, rect, CompositingOperation::sourceOver, 1);
    if (color) {
      // Source-atop recolours the glyph's pixels and leaves transparency alone.
      context.setFillColor(*color);
      context.fill(rect, CompositingOperation::sourceAtop);
    }
    return true;
  };
}

}  // namespace

const Color& blueBackground() {
  static const Color blue{0.1647058824, 0.3921568627, 0.6509803922, 1};
  return blue;
}

std::shared_ptr<Image> detail::glyph() {
  // Loaded once, kept for the life of the process; thread-safe by the
  // language's rules for function-local statics.
  static const std::shared_ptr<Image> artwork = []() -> std::shared_ptr<Image> {
    // A failed search is remembered too: the null pointer stays in the static, so a bundle
    // installed later is not noticed until the process restarts.
    const auto resources = OrvaneActionKitResources::bundle();
    if (!resources) return nullptr;
    const auto file = resources->pathForResource(OrvaneActionKitResources::glyphName, OrvaneActionKitResources::glyphType);
    return file ? Image::fromSVGFile(*file) : nullptr;
  }();
  return artwork;
}

std::shared_ptr<Image> detail::make(double size, std::optional<Color> color, GlyphSource source) {
  auto image = Image::make({size, size}, false, glyphRoutine(color, std::move(source)));
  // Any given colour, white included, turns the template mark off.
  image->setTemplate(!color.has_value());
  return image;
}

std::shared_ptr<Image> detail::makeColored(double size, GlyphSource source) {
  const auto inner = detail::make(size, Color::white(), std::move(source));
  auto image = Image::make({size, size}, false, [inner, size](GraphicsContext& context, Rect rect) {
    context.setFillColor(blueBackground());
    // The radius follows the requested size, not rect: at size 32 it is 5.44 even if rect is
    // larger.
    context.fillRoundedRect(rect, cornerRadiusRatio * size, cornerRadiusRatio * size);
    inner->draw(context, rect, CompositingOperation::sourceOver, 1);
    // True whatever the inner glyph's handler reported, as the background has been drawn by then.
    return true;
  });
  image->setTemplate(false);
  return image;
}

std::shared_ptr<Image> make(double size, std::optional<Color> color) {
  return detail::make(size, color, &detail::glyph);
}

std::shared_ptr<Image> makeColored(double size) { return detail::makeColored(size, &detail::glyph); }

}  // namespace orvane::OrvaneBrandGlyph
