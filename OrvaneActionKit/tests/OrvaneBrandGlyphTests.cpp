/*
 * Renders the brand glyph to bitmaps and checks size, template flag and pixels for the plain,
 * tinted and blue-backed forms. The public functions draw the real SVG, so those tests depend on
 * the resource bundle being found. The missing-artwork test calls the detail functions instead,
 * which take the glyph loader as an argument, and passes one that returns null.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OrvaneActionKit/OrvaneActionKitResources.hpp"
#include "OrvaneActionKit/OrvaneBrandGlyph.hpp"

using namespace orvane;
using platform::Bitmap;
using platform::Color;

namespace {

std::shared_ptr<platform::Image> noGlyph() { return nullptr; }

// Counts pixels with any coverage at all, so half-transparent edge pixels are included.
int opaquePixels(const Bitmap& b) {
  int n = 0;
  for (auto p : b.pixels) n += Bitmap::alpha(p) > 0;
  return n;
}

}  // namespace

TEST(OrvaneBrandGlyph, TheResourceIsFoundFromTheExecutable) {
  const auto bundle = OrvaneActionKitResources::bundle();
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->pathForResource("OrvaneMenuIcon", "svg"));
  EXPECT_TRUE(OrvaneBrandGlyph::detail::glyph());
}

TEST(OrvaneBrandGlyph, TemplateExactlyWithoutColour) {
  const auto plain = OrvaneBrandGlyph::make(18, std::nullopt);
  EXPECT_EQ(plain->size(), (platform::Size{18, 18}));
  EXPECT_TRUE(plain->isTemplate());
  const auto tinted = OrvaneBrandGlyph::make(16, Color::labelColor());
  EXPECT_EQ(tinted->size(), (platform::Size{16, 16}));
  EXPECT_FALSE(tinted->isTemplate());
  EXPECT_FALSE(OrvaneBrandGlyph::makeColored(18)->isTemplate());
}

TEST(OrvaneBrandGlyph, ColourReplacesTheGlyphPixelsOnly) {
  const Bitmap plain = OrvaneBrandGlyph::make(32, std::nullopt)->render();
  const Bitmap red = OrvaneBrandGlyph::make(32, Color{1, 0, 0, 1})->render();
  // Without this, two blank images would pass the comparison that follows.
  ASSERT_GT(opaquePixels(plain), 50);
  EXPECT_EQ(opaquePixels(plain), opaquePixels(red));
  for (std::size_t i = 0; i < red.pixels.size(); ++i) {
    if (Bitmap::alpha(red.pixels[i]) == 0) continue;
    EXPECT_EQ(Bitmap::red(red.pixels[i]), Bitmap::alpha(red.pixels[i]));  // premultiplied pure red
    EXPECT_EQ(Bitmap::green(red.pixels[i]), 0);
  }
}

TEST(OrvaneBrandGlyph, ColouredVariantIsAWhiteGlyphOnABlueRoundedSquare) {
  EXPECT_EQ(OrvaneBrandGlyph::blueBackground(), (Color{0.1647058824, 0.3921568627, 0.6509803922, 1}));
  // At 100 pixels per point the corner radius of 0.17 x 18 = 3.06 points is 306 pixels.
  const Bitmap b = OrvaneBrandGlyph::makeColored(18)->render(100);
  ASSERT_EQ(b.width, 1800);
  const double r = 306;
  // The corner arc crosses the diagonal at r - r/√2 = 306 - 216.4 = 89.6 pixels from both edges.
  // Four pixels to either side give the points 93 and 85, which leaves room for smoothing along
  // the edge.
  const int inside = static_cast<int>(r - r / std::sqrt(2.0) + 4);
  const int outside = static_cast<int>(r - r / std::sqrt(2.0) - 4);
  EXPECT_EQ(Bitmap::alpha(b.at(outside, outside)), 0);
  EXPECT_EQ(Bitmap::alpha(b.at(inside, inside)), 255);
  // The background components scaled to bytes: 0.651 x 255 = 166 for blue and 0.165 x 255 = 42 for
  // red.
  EXPECT_EQ(Bitmap::blue(b.at(inside, inside)), 166);
  EXPECT_EQ(Bitmap::red(b.at(inside, inside)), 42);
  EXPECT_EQ(Bitmap::alpha(b.at(0, 900)), 255);  // the straight edge is not rounded
  // Somewhere the white glyph covers the blue.
  bool white = false;
  for (auto p : b.pixels) white |= Bitmap::red(p) == 255 && Bitmap::blue(p) == 255;
  EXPECT_TRUE(white);
}

TEST(OrvaneBrandGlyph, MissingArtworkDrawsNothingAtTheRequestedSize) {
  const auto plain = OrvaneBrandGlyph::detail::make(18, std::nullopt, noGlyph);
  EXPECT_EQ(plain->size(), (platform::Size{18, 18}));
  EXPECT_EQ(opaquePixels(plain->render()), 0);
  EXPECT_EQ(opaquePixels(OrvaneBrandGlyph::detail::make(16, Color::white(), noGlyph)->render()), 0);

  // The background does not depend on the artwork and is still drawn. At 10 pixels per point the
  // image is 180 pixels wide, so (90, 90) is its centre.
  const Bitmap square = OrvaneBrandGlyph::detail::makeColored(18, noGlyph)->render(10);
  EXPECT_EQ(Bitmap::blue(square.at(90, 90)), 166);
  EXPECT_EQ(Bitmap::red(square.at(90, 90)), 42);
}
