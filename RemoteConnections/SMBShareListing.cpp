#include "RemoteConnections/SMBShareListing.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "Platform/Collation.hpp"
#include "Platform/Regex.hpp"
#include "Platform/TextScanning.hpp"
#include "Platform/UnicodeScalars.hpp"
#include "RemoteConnections/ListingLines_p.hpp"
#include "RemoteConnections/SMBShareLine_p.hpp"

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

// What "." does not match; each is also white space to "\s".
bool isLineTerminator(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

namespace detail {

std::optional<ShareLine> readShareLineByPattern(std::string_view line) {
  const auto match = shareLine().fullMatch(line);
  if (!match) return std::nullopt;
  return ShareLine{match->group(line, 1).value_or(""), match->group(line, 2).value_or(""),
                   match->group(line, 3).value_or("")};
}

// The pattern, step by step. The name is the shortest prefix that starts with
// a non-space, holds no line terminator, and is followed by two or more
// white-space characters and a kind word; since a kind word starts with a
// letter, those white-space characters are the whole run. After the kind
// word, "\s*(.*)$" holds exactly when no line terminator comes after the
// white space that follows it, and the comment is what comes after that
// white space.
std::optional<ShareLine> readShareLine(std::string_view line) {
  std::vector<std::size_t> offsets;  // of each character, and the end
  std::vector<bool> space;
  std::size_t firstTerminator = std::string_view::npos, lastTerminator = std::string_view::npos;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t index = offsets.size();
    offsets.push_back(at);
    const char32_t c = platform::text::nextScalar(line, at);
    space.push_back(platform::text::isWhiteSpace(c));
    if (isLineTerminator(c)) {
      if (firstTerminator == std::string_view::npos) firstTerminator = index;
      lastTerminator = index;
    }
  }
  const std::size_t count = offsets.size();
  offsets.push_back(line.size());
  if (count == 0 || space[0]) return std::nullopt;

  // runEnd[i]: the first character at or after i that is not white space.
  std::vector<std::size_t> runEnd(count + 1, count);
  for (std::size_t i = count; i-- > 0;) runEnd[i] = space[i] ? runEnd[i + 1] : i;

  constexpr std::array<std::string_view, 4> kinds{"Disk", "Printer", "Device", "Pipe"};
  const std::size_t nameLimit = std::min(firstTerminator, count);
  for (std::size_t end = 1; end <= nameLimit && end < count; ++end) {
    if (!space[end]) continue;
    const std::size_t kindStart = runEnd[end];
    if (kindStart - end < 2 || kindStart == count) continue;
    const std::string_view rest = line.substr(offsets[kindStart]);
    for (const auto kind : kinds) {
      if (!rest.starts_with(kind)) continue;
      const std::size_t commentStart = runEnd[kindStart + kind.size()];  // kind words are ASCII
      if (lastTerminator != std::string_view::npos && lastTerminator >= commentStart) break;
      return ShareLine{line.substr(0, offsets[end]), rest.substr(0, kind.size()), line.substr(offsets[commentStart])};
    }
  }
  return std::nullopt;
}

}  // namespace detail

std::vector<Share> shares(std::string_view table) {
  std::vector<Share> result;
  listingtext::forEachLine(table, [&](std::string_view line) {
    const auto match = detail::readShareLine(line);
    if (!match) return;
    const auto name = platform::text::trimmingSpacesAndTabs(match->name);
    const auto kind = fromRawValue<Kind>(match->kind);
    if (!kind || !listingtext::isSinglePathComponent(name)) return;
    result.push_back({std::string(name), *kind, std::string(platform::text::trimmingSpacesAndTabs(match->comment))});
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
