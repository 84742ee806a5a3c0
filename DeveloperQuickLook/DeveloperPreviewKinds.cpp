/*
 * Finds the table row for a path, first by its extension and then by its whole name, both
 * lower-cased. The search compares exactly and stops at the first match, so it relies on rules
 * about the table that the static_asserts check at compile time; a row that breaks them stops the
 * build.
 */
#include "DeveloperQuickLook/DeveloperPreviewKinds.hpp"

#include <algorithm>
#include <string>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/RawValue.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane {
namespace {

// Only the ASCII capitals are refused; digits, dots and signs pass, as in "f90", ".env" and "c++".
constexpr bool isLowerCaseName(std::string_view name) {
  return !name.empty() && std::ranges::none_of(name, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A lookup lower-cases the name and takes the first row that lists it: an
// upper-case name, or one listed twice, would never find its row.
constexpr bool namesAreDistinctAndLowerCase(std::span<const std::string_view> DeveloperPreviewKindRow::*column) {
  const auto& rows = DeveloperPreviewKinds::rows;
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (const std::string_view& name : rows[i].*column) {
      // The count finds a name repeated within its own row. The loop below looks only at earlier
      // rows, which is enough, since each pair of rows is met when the later one is checked.
      if (!isLowerCaseName(name) || std::ranges::count(rows[i].*column, name) != 1) return false;
      // Only for extensions: the file names include "cmakelists.txt" and ".env".
      if (column == &DeveloperPreviewKindRow::extensions && name.find('.') != std::string_view::npos) return false;
      for (std::size_t j = 0; j < i; ++j)
        if (std::ranges::find(rows[j].*column, name) != (rows[j].*column).end()) return false;
    }
  return true;
}

// Takes code as the last kind, so the expected count is its value plus one, 8 + 1 = 9. A kind
// added after it must take its place here.
static_assert(rowsFollowCases(DeveloperPreviewKinds::rows, &DeveloperPreviewKindRow::kind,
                              static_cast<std::size_t>(DeveloperPreviewKind::code) + 1),
              "one row per kind, in kind order");
static_assert(namesAreDistinctAndLowerCase(&DeveloperPreviewKindRow::extensions),
              "an extension is lower-case, without a dot, in one row only");
static_assert(namesAreDistinctAndLowerCase(&DeveloperPreviewKindRow::fileNames),
              "a file name is lower-case, in one row only");

// The pointer leads into the constant table, so it stays valid for the whole run and nobody frees
// it.
const DeveloperPreviewKindRow* rowListing(std::span<const std::string_view> DeveloperPreviewKindRow::*column,
                                          std::string_view name) {
  if (name.empty()) return nullptr;
  for (const DeveloperPreviewKindRow& row : DeveloperPreviewKinds::rows)
    if (std::ranges::find(row.*column, name) != (row.*column).end()) return &row;
  return nullptr;
}

}  // namespace

const DeveloperPreviewKindRow* DeveloperPreviewKinds::kindOf(std::string_view path) {
  const std::string extension = platform::text::lowercased(platform::path::extension(path));
  // The extension wins: "CMakeLists.txt" is already found by "txt", and "Dockerfile.json" is json.
  // "Makefile" has no extension and goes on to the name.
  if (const DeveloperPreviewKindRow* row = rowListing(&DeveloperPreviewKindRow::extensions, extension)) return row;
  const std::string name = platform::text::lowercased(platform::path::lastComponent(path));
  return rowListing(&DeveloperPreviewKindRow::fileNames, name);
}

}  // namespace orvane
