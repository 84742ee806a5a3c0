#include "RemoteConnections/SMBShareListing.hpp"

#include <algorithm>
#include <array>

#include "Platform/Core/Collation.hpp"
#include "Platform/Core/Regex.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextScanning.hpp"
#include "Platform/Core/UnicodeScalars.hpp"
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

bool Share::operator==(const Share& other) const {
  return kind == other.kind && platform::text::equal(name, other.name) && platform::text::equal(comment, other.comment);
}

namespace detail {

std::optional<ShareLine> readShareLineByPattern(std::string_view line) {
  const auto match = shareLine().fullMatch(line);
  if (!match) return std::nullopt;
  return ShareLine{match->group(line, 1).value_or(""), match->group(line, 2).value_or(""),
                   match->group(line, 3).value_or("")};
}

// The pattern, step by step. The name is the shortest prefix that starts with
// a non-space, holds no line terminator, and is followed by two or more
// white-space characters and a kind word. Since a kind word starts with a
// letter, those white-space characters are a whole run, so only the start of
// each run needs trying. After the kind word, "\s*(.*)$" holds exactly when
// no line terminator comes after the white space that follows it, and the
// comment is what comes after that white space. Every character is read at
// most three times, and nothing is kept per character.
std::optional<ShareLine> readShareLine(std::string_view line) {
  using platform::text::isWhiteSpace;
  using platform::text::nextScalar;
  constexpr auto none = std::string_view::npos;
  constexpr std::array<std::string_view, 4> kinds{"Disk", "Printer", "Device", "Pipe"};

  std::size_t firstTerminator = none, lastTerminator = none;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t start = at;
    if (!isLineTerminator(nextScalar(line, at))) continue;
    if (firstTerminator == none) firstTerminator = start;
    lastTerminator = start;
  }
  // Past the run of white space at `at`, counting its characters.
  const auto pastSpace = [&](std::size_t at, std::size_t& count) {
    for (std::size_t next = at; at < line.size() && isWhiteSpace(nextScalar(line, next)); at = next) ++count;
    return at;
  };

  std::size_t at = 0;
  if (line.empty() || isWhiteSpace(nextScalar(line, at))) return std::nullopt;
  while (at < line.size() && (firstTerminator == none || at <= firstTerminator)) {
    std::size_t next = at;
    if (!isWhiteSpace(nextScalar(line, next))) {
      at = next;
      continue;
    }
    std::size_t runLength = 0;
    const std::size_t kindStart = pastSpace(at, runLength);
    const std::string_view rest = line.substr(kindStart);
    for (const auto kind : kinds) {
      if (runLength < 2 || !rest.starts_with(kind)) continue;
      std::size_t ignored = 0;
      const std::size_t commentStart = pastSpace(kindStart + kind.size(), ignored);
      if (lastTerminator != none && lastTerminator >= commentStart) break;
      return ShareLine{line.substr(0, at), rest.substr(0, kind.size()), line.substr(commentStart)};
    }
    at = kindStart;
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
