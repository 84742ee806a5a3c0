// The system's named symbols. Linux has no symbol font, so each known name
// stands for a small outlined square drawn in the symbol's palette colour;
// what matters to callers is which names exist and how they are configured.
#include <algorithm>
#include <array>
#include <string_view>

#include <cairo.h>

#include "Platform/HostUI/Image.hpp"

namespace orvane::platform {
namespace {

// The declared length has to match the list: a larger number would leave empty entries at the end,
// and hasSystemSymbol would then accept an empty name. The names are not fully sorted ("doc" and
// "gearshape" come last), so the lookup has to remain a linear scan.
constexpr std::array<std::string_view, 49> knownSymbols{
    "archivebox",
    "arrow.2.squarepath",
    "arrow.down.right.and.arrow.up.left",
    "arrow.right.square",
    "arrow.triangle.2.circlepath",
    "arrow.up.circle",
    "character.cursor.ibeam",
    "chart.pie",
    "checkmark.circle",
    "clock",
    "clock.arrow.trianglehead.counterclockwise.rotate.90",
    "cloud",
    "doc.badge.plus",
    "doc.on.clipboard",
    "doc.on.doc",
    "doc.plaintext",
    "doc.richtext",
    "doc.text",
    "externaldrive.badge.icloud",
    "externaldrive.connected.to.line.below",
    "eye",
    "eye.slash",
    "film.stack",
    "folder",
    "folder.badge.gearshape",
    "folder.badge.plus",
    "folder.badge.questionmark",
    "link",
    "lock",
    "lock.icloud",
    "lock.open",
    "lock.shield",
    "magnifyingglass",
    "network",
    "photo",
    "photo.stack",
    "seal",
    "shippingbox.and.arrow.backward",
    "sparkles",
    "square.on.square",
    "star",
    "tablecells",
    "terminal",
    "textformat",
    "tray.and.arrow.down",
    "tray.full",
    "trash",
    "doc",
    "gearshape",
};

constexpr double symbolPointSize = 16;

}  // namespace

bool Image::hasSystemSymbol(std::string_view name) {
  return std::ranges::find(knownSymbols, name) != knownSymbols.end();
}

std::shared_ptr<Image> Image::systemSymbol(std::string_view name, std::optional<std::string> accessibilityDescription) {
  if (!hasSystemSymbol(name)) return nullptr;
  auto image = std::shared_ptr<Image>(new Image());
  image->size_ = {symbolPointSize, symbolPointSize};
  image->isTemplate_ = true;
  image->symbolName_ = std::string(name);
  image->accessibilityDescription_ = std::move(accessibilityDescription);
  // The colour is read from `self` instead of a captured `image`. A copy made by withPaletteColors
  // can thus keep this same function, and the image does not hold a shared pointer to itself,
  // which would keep it alive forever.
  image->content_ = [](const Image& self, void* cairoContext, Size size) {
    auto* cr = static_cast<cairo_t*>(cairoContext);
    const Color c = self.palette_.empty() ? Color{0, 0, 0, 1} : self.palette_.front();
    const double inset = std::min(size.width, size.height) * 0.15;
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_set_line_width(cr, std::max(1.0, inset / 2));
    cairo_rectangle(cr, inset, inset, size.width - 2 * inset, size.height - 2 * inset);
    cairo_stroke(cr);
    return true;
  };
  return image;
}

// Works on a copy, so the receiver keeps its own palette while the result keeps the name and
// description. An image without a symbol name, or an empty palette, gives null.
std::shared_ptr<Image> Image::withPaletteColors(std::vector<Color> palette) const {
  if (!symbolName_ || palette.empty()) return nullptr;
  auto configured = std::shared_ptr<Image>(new Image(*this));
  configured->palette_ = std::move(palette);
  return configured;
}

}  // namespace orvane::platform
