#pragma once
// The platform's "localized standard" order for names shown to people:
// ICU collation in the root locale with numeric ordering ("file2" before
// "file10"), independent of LANG. Texts the collator ranks equal (such as
// canonically equivalent spellings) fall back to byte order, so the order is
// total and sorting is deterministic.
#include <compare>
#include <string_view>

namespace orvane::platform::collation {

std::strong_ordering localizedStandardCompare(std::string_view a, std::string_view b);

// For std::sort and ordered containers.
struct LocalizedStandardLess {
  bool operator()(std::string_view a, std::string_view b) const { return localizedStandardCompare(a, b) < 0; }
};

}  // namespace orvane::platform::collation
