/*
 * Draws images into bitmaps and checks single pixels, then covers PNG output and named symbols.
 * The SVG and PNG tests work in a temporary folder of their own. The SVG fixture is red above and
 * transparent below, so one pixel from each half is enough to reveal a flipped drawing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Platform/HostUI/Image.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
namespace fs = std::filesystem;

namespace {

using TemporaryFolder = orvane::testing::TemporaryDirectory;

// A square whose upper half is red: shows which way up an image is drawn.
constexpr const char* upperHalfRed =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
    "<rect x='0' y='0' width='10' height='5' fill='#f00'/></svg>";

}  // namespace

TEST(Image, SVGFilesDrawUprightAtAnyScale) {
  TemporaryFolder folder;
  const std::string file = folder.path() + "/half.svg";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is loaded.
  std::ofstream(file) << upperHalfRed;
  const auto svg = Image::fromSVGFile(file);
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->size(), (Size{10, 10}));

  const Bitmap pixels = svg->render(3);
  ASSERT_EQ(pixels.width, 30);
  // At scale 3 the 10-unit square is 30 pixels high and red covers rows 0 to 14: row 2 is red, row
  // 27 is untouched and has alpha 0.
  EXPECT_EQ(Bitmap::red(pixels.at(15, 2)), 255);
  EXPECT_EQ(Bitmap::alpha(pixels.at(15, 27)), 0);

  // Drawn inside an unflipped drawing routine, it still stands upright.
  auto wrapper = Image::make({20, 20}, false, [svg](GraphicsContext& context, Rect rect) {
    return svg->draw(context, rect, CompositingOperation::sourceOver, 1);
  });
  const Bitmap wrapped = wrapper->render();
  // Stretched to 20 by 20, the red half covers rows 0 to 9, so rows 2 and 18 fall on either side
  // of the edge.
  EXPECT_EQ(Bitmap::red(wrapped.at(10, 2)), 255);
  EXPECT_EQ(Bitmap::alpha(wrapped.at(10, 18)), 0);

  EXPECT_FALSE(Image::fromSVGFile(folder.path() + "/missing.svg"));
  std::ofstream(folder.path() + "/bad.svg") << "<svg";
  EXPECT_FALSE(Image::fromSVGFile(folder.path() + "/bad.svg"));
}

TEST(Image, WritesPNG) {
  TemporaryFolder folder;
  auto image = Image::make({4, 4}, false, [](GraphicsContext& context, Rect rect) {
    context.setFillColor({0, 0, 1, 1});
    context.fill(rect, CompositingOperation::sourceOver);
    return true;
  });
  image->writePNG(folder.path() + "/out.png", 2);
  std::ifstream in(folder.path() + "/out.png", std::ios::binary);
  std::string header(8, '\0');
  in.read(header.data(), 8);
  EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
  // A failure names the file and the system's reason.
  const std::string unwritable = folder.path() + "/no/such/folder/out.png";
  try {
    image->writePNG(unwritable);
    // Reached only if no exception was thrown; without it a silent success would pass the test.
    ADD_FAILURE() << "written";
  } catch (const ImageError& error) {
    EXPECT_EQ(std::string(error.what()), "could not write \"" + unwritable + "\": No such file or directory");
  }
}

TEST(Image, SystemSymbolsAreKnownByName) {
  const auto symbol = Image::systemSymbol("terminal", "Terminal");
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->symbolName(), "terminal");
  EXPECT_TRUE(symbol->isTemplate());
  EXPECT_FALSE(Image::systemSymbol("no.such.symbol"));

  const auto configured = symbol->withPaletteColors({Color::labelColor()});
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->paletteColors(), std::vector<Color>{Color::labelColor()});
  EXPECT_EQ(configured->accessibilityDescription(), "Terminal");
  // The palette is not empty here, so the null result comes from the missing symbol name alone.
  EXPECT_FALSE(Image::make({1, 1}, false, nullptr)->withPaletteColors({Color::white()}));
}
