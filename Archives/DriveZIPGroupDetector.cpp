/*
 * Works on names alone: one test picks out ZIP files, and the other entry point turns a group of
 * part names into one folder name. For that, each name loses its folder, extension and part
 * number, the results are cut to their common beginning, and separators left at its edges are
 * trimmed.
 */
#include "Archives/DriveZIPGroupDetector.hpp"

#include "Platform/Core/Characters.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Regex.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane::DriveZIPGroupDetector {
namespace {

namespace path = platform::path;
namespace text = platform::text;

// An optional separator, an optional "part" and up to four digits at the end.
const platform::Regex& partSuffix() {
  // A longer run of digits loses only its last four: "Scan20240101" becomes "Scan2024".
  static const platform::Regex regex("(?:[-_ ]?(?:part)?\\d{1,4})$", {.caseInsensitive = true});
  return regex;
}

std::string withoutPartNumber(std::string name) {
  if (const auto match = partSuffix().firstMatch(name)) name.erase(match->groups[0]->begin);
  return name;
}

bool hasCaseInsensitivePrefix(std::string_view name, std::string_view prefix) {
  // Composing after lowercasing lets an accent stored as a separate mark match its
  // single-character form.
  const std::string lowerName = text::nfc(text::lowercased(name));
  const std::string lowerPrefix = text::nfc(text::lowercased(prefix));
  return lowerName.compare(0, lowerPrefix.size(), lowerPrefix) == 0;
}

// The longest prefix of the first name that every name begins with, ignoring
// case; it keeps the first name's letter case.
std::string commonCaseInsensitivePrefix(const std::vector<std::string>& names) {
  // Needs at least one name; the caller returns early for an empty list.
  std::string prefix = names.front();
  for (std::size_t i = 1; i < names.size() && !prefix.empty(); ++i) {
    if (hasCaseInsensitivePrefix(names[i], prefix)) continue;
    // Drop whole characters from the end until it fits.
    auto ends = text::characterEnds(prefix);
    while (!ends.empty()) {
      // The end before the dropped one is the new length: "Trip-A" against "trip-b" is cut to
      // "Trip-".
      ends.pop_back();
      prefix.resize(ends.empty() ? 0 : ends.back());
      if (prefix.empty() || hasCaseInsensitivePrefix(names[i], prefix)) break;
    }
  }
  return prefix;
}

std::string_view trimmedSeparators(std::string_view s) {
  constexpr std::string_view separators = " -_.";
  const auto first = s.find_first_not_of(separators);
  // For text made of separators only, substr would throw without this return.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(separators) - first + 1);
}

}  // namespace

bool isZIP(const platform::FileURL& url) {
  if (url.isDirectory) return false;
  const std::string_view extension = path::extension(url.path);
  return extension.size() == 3 && text::lowercased(extension) == "zip";
}

std::string suggestedFolderName(const std::vector<platform::FileURL>& urls) {
  if (urls.empty()) return std::string(fallbackFolderName);
  std::vector<std::string> names;
  names.reserve(urls.size());
  for (const auto& url : urls) names.push_back(withoutPartNumber(path::deletingExtension(path::lastComponent(url.path))));
  const std::string prefix = commonCaseInsensitivePrefix(names);
  // The view points into `prefix`, so that string must outlive it; the result is copied out below.
  const std::string_view shared = trimmedSeparators(prefix);
  if (text::characterCount(shared) > 2) return std::string(shared);
  return std::string(fallbackFolderName);
}

}  // namespace orvane::DriveZIPGroupDetector
