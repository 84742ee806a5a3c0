#pragma once
// How both listing readers see their input: pieces between line feeds, each
// trimmed of white space and line breaks at both ends (so a carriage return
// before the line feed goes too); empty lines are skipped.
#include <string_view>

#include "Platform/Core/TextScanning.hpp"

namespace orvane::listingtext {

template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = platform::text::trimmed(text.substr(0, end));
    if (!line.empty()) visit(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// A name a listing may hand on: one path component, never "." or "..", never
// holding "/" or NUL, so that nothing built from it can leave its folder.
inline bool isSinglePathComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace orvane::listingtext
