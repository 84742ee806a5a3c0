#pragma once
// Reading the names of the fonts in a font file (OpenType, TrueType, and
// collections of them) from each font's `name` table, through FreeType.
// Nothing is rendered and the file is never executed as code.
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// One font of a file, with the names the file gives it; a name the file
// lacks (or holds in no readable encoding) is absent.
struct FontDescriptor {
  std::optional<std::string> familyName;      // typographic family (name 16), else family (name 1)
  std::optional<std::string> postScriptName;  // name 6
  std::optional<std::string> styleName;       // typographic subfamily (name 17), else subfamily (name 2)
  friend bool operator==(const FontDescriptor&, const FontDescriptor&) = default;
};

namespace fonts {

// The fonts of the file at `path`, in file order (a collection lists each of
// its fonts, up to 256); empty when the file is not a font file FreeType can
// read, or cannot be read at all.
std::vector<FontDescriptor> descriptorsFromFile(const std::string& path);

}  // namespace fonts
}  // namespace orvane::platform
