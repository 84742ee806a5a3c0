#pragma once
// Everything the main application needs to perform an action besides the
// action itself: where the menu was opened, what was selected, which menu it
// was, the modifier keys, and open-ended facts in `options`.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneActionKit/FinderModifierKeys.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/RawValue.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane {

struct FinderActionContext {
  enum class Source : std::uint8_t { itemsContextMenu, containerContextMenu, sidebarContextMenu, toolbar, unknown };

  std::optional<std::string> target;  // the targeted folder
  std::vector<std::string> selection;  // selected paths, in Finder's order
  Source source = Source::unknown;
  FinderModifierKeys modifiers;
  // Boolean facts are "true"/"false"; only the exact text "true" is true.
  platform::text::StringMap options;

  // The target (when present) followed by every selected path; nothing is
  // removed, so a selected target appears twice.
  std::vector<std::string> relevantPaths() const;

  // All five fields equal, texts by canonical equivalence; option order
  // plays no part, selection order does.
  bool operator==(const FinderActionContext& other) const;

  platform::json::Json toJSON() const;
  // Every key but "target" is required; "target": null is an absent target.
  static FinderActionContext fromJSON(const platform::json::Json& value);
};

template <>
struct RawValueTable<FinderActionContext::Source> {
  static constexpr std::array<std::string_view, 5> names{"itemsContextMenu", "containerContextMenu",
                                                         "sidebarContextMenu", "toolbar", "unknown"};
};

}  // namespace orvane
