#include "RemoteConnections/SMBShareListing.hpp"

#include <algorithm>

#include "Platform/Collation.hpp"
#include "Platform/Regex.hpp"
#include "Platform/TextScanning.hpp"
#include "RemoteConnections/ListingLines_p.hpp"

namespace orvane::SMBShareListing {

namespace {

// The shortest name starting with a non-space that is followed by two or
// more white-space characters and a kind word; then an optional comment.
constexpr std::string_view sharePattern = R"(^(\S.*?)\s{2,}(Disk|Printer|Device|Pipe)\s*(.*)$)";
constexpr std::string_view hiddenShareSuffix = "$";

const platform::Regex& shareLine() {
  static const platform::Regex regex(sharePattern);
  return regex;
}

}  // namespace

std::vector<Share> shares(std::string_view table) {
  std::vector<Share> result;
  listingtext::forEachLine(table, [&](std::string_view line) {
    const auto match = shareLine().fullMatch(line);
    if (!match) return;
    const auto name = platform::text::trimmingSpacesAndTabs(match->group(line, 1).value_or(""));
    const auto kind = fromRawValue<Kind>(match->group(line, 2).value_or(""));
    if (!kind || !listingtext::isSinglePathComponent(name)) return;
    result.push_back({std::string(name), *kind,
                      std::string(platform::text::trimmingSpacesAndTabs(match->group(line, 3).value_or("")))});
  });
  return result;
}

std::vector<std::string> mountableShareNames(std::string_view table) {
  std::vector<std::string> names;
  for (auto& share : shares(table))
    if (share.kind == Kind::disk && !share.name.ends_with(hiddenShareSuffix)) names.push_back(std::move(share.name));
  std::sort(names.begin(), names.end(), platform::collation::LocalizedStandardLess{});
  return names;
}

}  // namespace orvane::SMBShareListing
