#pragma once
// The finder commands draw the product glyph and show the extension's
// localized titles. Without their resources the extension would draw an
// empty glyph and fall back to English without a word, so these commands
// check first and fail, naming what they looked for and where.
namespace orvane::host {

// Throws std::runtime_error when the kit's resource bundle with the glyph,
// or the strings tables of the main bundle, cannot be found.
void requireResources();

}  // namespace orvane::host
