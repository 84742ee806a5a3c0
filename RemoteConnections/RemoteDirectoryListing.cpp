#include "RemoteConnections/RemoteDirectoryListing.hpp"

#include <algorithm>

#include "Platform/Core/Collation.hpp"
#include "Platform/Core/Regex.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextScanning.hpp"
#include "RemoteConnections/ListingLines_p.hpp"
#include "RemoteConnections/UnixListingLine_p.hpp"

namespace orvane::RemoteDirectoryListing {

namespace {

// Type, 9 to 11 mode characters, link count, owner, optional group, size,
// month, day, time or year, name.
//
// Both patterns are the listing formats' usual ones with the runs of white
// space, the fields and the name made possessive ("++"). Each of those runs
// is followed by something it cannot match, or by the end of the line, so
// giving characters back never makes a match: the answers and the groups are
// the same, but a line whose name holds a line separator fails in one pass
// instead of retrying every split of the run before the name.
constexpr std::string_view unixPattern =
    R"(^([-dl])[rwxsStT@+.\-]{9,11}\s++\d++\s++\S++(?:\s++\S++)?\s++\d++\s++\w{3}\s++\d{1,2}\s++(?:\d{1,2}:\d{2}|\d{4})\s++(.++)$)";
// Date, time with an optional AM/PM marker, "<DIR>" or a size, name.
constexpr std::string_view dosPattern =
    R"(^\d{2}-\d{2}-\d{2,4}\s++\d{1,2}:\d{2}(?:[AaPp][Mm])?\s++(<DIR>|\d++)\s++(.++)$)";
constexpr std::string_view dosDirectoryMarker = "<DIR>";

const platform::Regex& unixLine() {
  static const platform::Regex regex(unixPattern);
  return regex;
}

const platform::Regex& dosLine() {
  static const platform::Regex regex(dosPattern);
  return regex;
}

Entry entryOf(std::string_view type, std::string_view nameGroup) {
  return {std::string(platform::text::trimmingSpacesAndTabs(nameGroup)), type == "d"};
}

std::optional<Entry> dosEntry(std::string_view line) {
  const auto match = dosLine().fullMatch(line);
  if (!match) return std::nullopt;  // summary lines such as "total 12"
  return Entry{std::string(platform::text::trimmingSpacesAndTabs(match->group(line, 2).value_or(""))),
               match->group(line, 1) == dosDirectoryMarker};
}

}  // namespace

bool Entry::operator==(const Entry& other) const {
  return isDirectory == other.isDirectory && platform::text::equal(name, other.name);
}

namespace detail {

std::optional<Entry> entryByPatterns(std::string_view line) {
  if (const auto match = unixLine().fullMatch(line)) {
    const auto type = match->group(line, 1).value_or("");
    if (type == "l") return std::nullopt;  // a link: not even the DOS form is tried
    return entryOf(type, match->group(line, 2).value_or(""));
  }
  return dosEntry(line);
}

std::optional<Entry> entry(std::string_view line) {
  const auto quick = readUnixLine(line);
  switch (quick.verdict) {
    case UnixLineReading::Verdict::match:
      if (quick.type == 'l') return std::nullopt;
      return entryOf(std::string_view(&quick.type, 1), quick.name);
    case UnixLineReading::Verdict::noMatch: return dosEntry(line);
    case UnixLineReading::Verdict::unsure: break;
  }
  return entryByPatterns(line);
}

}  // namespace detail

std::vector<Entry> entries(std::string_view listing) {
  std::vector<Entry> result;
  listingtext::forEachLine(listing, [&](std::string_view line) {
    auto found = detail::entry(line);
    if (found && listingtext::isSinglePathComponent(found->name)) result.push_back(std::move(*found));
  });
  return result;
}

std::vector<std::string> directoryNames(std::string_view listing) {
  std::vector<std::string> names;
  for (auto& e : entries(listing))
    if (e.isDirectory) names.push_back(std::move(e.name));
  std::sort(names.begin(), names.end(), platform::collation::LocalizedStandardLess{});
  return names;
}

}  // namespace orvane::RemoteDirectoryListing
