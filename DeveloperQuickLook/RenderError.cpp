#include "DeveloperQuickLook/RenderError.hpp"

#include <string>

namespace orvane::DeveloperPreviewRenderer {
namespace {

// In case order.
constexpr std::array<std::string_view, 4> descriptions{
    "The file exceeds Orvane's safe preview limit.",
    "Orvane could not decode this text file.",
    "This JSON file is malformed.",
    "This SQLite database could not be opened read-only.",
};

}  // namespace

RenderError::RenderError(Kind kind) : Error(std::string(description(kind))), kind_(kind) {}

std::string_view RenderError::description(Kind kind) { return descriptions[static_cast<std::size_t>(kind)]; }

}  // namespace orvane::DeveloperPreviewRenderer
