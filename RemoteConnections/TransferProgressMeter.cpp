/*
 * Splits a tool's output line on white space into views of the caller's text, then picks the
 * percentage by column position for curl and by a trailing percent sign for sftp. The upload
 * announcement is searched as raw text instead, since paths may hold spaces. Nothing is kept
 * between calls, and a line that does not fit gives nullopt.
 */
#include "RemoteConnections/TransferProgressMeter.hpp"

#include <vector>

#include "Platform/Core/TextScanning.hpp"
#include "Platform/Core/UnicodeScalars.hpp"

namespace orvane::TransferProgressMeter {

namespace {

constexpr std::size_t curlMinimumFields = 9;
constexpr std::size_t sftpMinimumFields = 5;
constexpr std::string_view uploadingMarker = "Uploading ";
constexpr std::string_view toMarker = " to ";

// Maximal runs of characters that are not white space (line breaks count as
// white space).
std::vector<std::string_view> fields(std::string_view line) {
  // The views point into `line`, so they are good only as long as the caller's text is.
  std::vector<std::string_view> result;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < line.size()) {
    // nextScalar moves i past the character, so its first byte is kept here; a field then ends
    // before a multi-byte space.
    const std::size_t at = i;
    const bool space = platform::text::isWhiteSpace(platform::text::nextScalar(line, i));
    if (space && start != std::string_view::npos) {
      result.push_back(line.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  // A field that reaches the end of the line has no space after it to close it.
  if (start != std::string_view::npos) result.push_back(line.substr(start));
  return result;
}

bool isPercentage(std::int64_t value) { return value >= 0 && value <= 100; }

}  // namespace

std::optional<int> curlPercentage(std::string_view line) {
  const auto columns = fields(line);
  if (columns.size() < curlMinimumFields) return std::nullopt;
  const auto total = platform::text::int64Value(columns[0]);
  const auto received = platform::text::int64Value(columns[2]);  // must be a number; its value is not used
  const auto sent = platform::text::int64Value(columns[4]);
  if (!total || !received || !sent) return std::nullopt;
  // "100 5000 0 0 40 2000 0 0 0" passes with 100 and 40, and gives 40.
  if (!isPercentage(*total) || !isPercentage(*sent)) return std::nullopt;
  return static_cast<int>(*sent);
}

std::optional<int> sftpPercentage(std::string_view line) {
  const auto columns = fields(line);
  if (columns.size() < sftpMinimumFields) return std::nullopt;
  // Searching from the right passes over percent signs in a file name: "50% done.txt 80% 1MB 2MB/s
  // 00:01" gives 80.
  for (auto column = columns.rbegin(); column != columns.rend(); ++column) {
    if (!column->ends_with('%') || *column == "%") continue;
    const auto value = platform::text::int64Value(column->substr(0, column->size() - 1));
    if (!value) continue;
    if (!isPercentage(*value)) return std::nullopt;
    return static_cast<int>(*value);
  }
  return std::nullopt;
}

std::optional<std::string> sftpUploadingSource(std::string_view line) {
  const auto marker = line.find(uploadingMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(marker + uploadingMarker.size());
  // The last " to " is taken because the local path may hold one: "Uploading /a to b to /srv/b"
  // gives "/a to b".
  const auto to = rest.rfind(toMarker);
  if (to == std::string_view::npos) return std::nullopt;
  const auto source = platform::text::trimmingSpacesAndTabs(rest.substr(0, to));
  if (source.empty()) return std::nullopt;
  return std::string(source);
}

}  // namespace orvane::TransferProgressMeter
