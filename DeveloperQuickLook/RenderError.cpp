/*
 * Looks up an error kind's message in a constant table; the constructor copies that text into the
 * base Error and keeps the kind.
 */
#include "DeveloperQuickLook/RenderError.hpp"

#include <string>

#include "Platform/Core/RawValue.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

struct Description {
  RenderError::Kind kind;
  std::string_view text;
};
constexpr std::array<Description, 4> descriptions{{
    {RenderError::Kind::tooLarge, "The file exceeds Orvane's safe preview limit."},
    {RenderError::Kind::unsupportedEncoding, "Orvane could not decode this text file."},
    {RenderError::Kind::malformedJSON, "This JSON file is malformed."},
    {RenderError::Kind::invalidDatabase, "This SQLite database could not be opened read-only."},
}};
// Lookup goes by position, so rows must stand in enum order. The count is the last case plus one,
// 3 + 1 = 4; a case added after invalidDatabase must take its place here.
static_assert(rowsFollowCases(descriptions, &Description::kind,
                              static_cast<std::size_t>(RenderError::Kind::invalidDatabase) + 1));

}  // namespace

RenderError::RenderError(Kind kind) : Error(std::string(description(kind))), kind_(kind) {}

// malformedJSON is 2, so it picks the third row. The view refers to a string literal and never
// dangles.
std::string_view RenderError::description(Kind kind) { return descriptions[static_cast<std::size_t>(kind)].text; }

}  // namespace orvane::DeveloperPreviewRenderer
