#include "RemoteConnections/UnixListingLine_p.hpp"

#include <vector>

namespace orvane::RemoteDirectoryListing::detail {

namespace {

using Verdict = UnixLineReading::Verdict;

constexpr std::string_view types = "-dl";
constexpr std::string_view modeCharacters = "rwxsStT@+.-";
constexpr std::size_t minimumModeLength = 9;
constexpr std::size_t maximumModeLength = 11;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWord(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isASCII(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!isDigit(c)) return false;
  return true;
}

// Controls other than the tab may be white space or line separators to the
// pattern; so may U+0085, U+2028 and U+2029 (C2 85, E2 80 A8, E2 80 A9).
bool hasDoubtfulCharacter(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x85) return true;
    if (c == 0xE2 && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(line[i + 2]) == 0xA8 || static_cast<unsigned char>(line[i + 2]) == 0xA9))
      return true;
  }
  return false;
}

struct Field {
  std::string_view text;
  std::size_t end = 0;  // just past it in the line
};

// Whether the fields from `first` on read as the rest of the pattern, with or
// without the group column, and where the name begins.
Verdict readColumns(std::string_view line, const std::vector<Field>& fields, bool withGroup, std::size_t& nameStart) {
  const std::size_t count = withGroup ? 7 : 6;  // link count, owner, [group,] size, month, day, time
  if (fields.size() < count + 1) {  // the name needs a field too, unless a Unicode space splits one
    for (const auto& field : fields)
      if (!isASCII(field.text)) return Verdict::unsure;
    return Verdict::noMatch;
  }
  for (std::size_t i = 0; i < count; ++i)
    if (!isASCII(fields[i].text)) return Verdict::unsure;  // may hold white space or Unicode digits
  const auto& link = fields[0].text;
  const auto& size = fields[withGroup ? 3 : 2].text;
  const auto& month = fields[count - 3].text;
  const auto& day = fields[count - 2].text;
  const auto& time = fields[count - 1].text;
  if (!allDigits(link) || !allDigits(size)) return Verdict::noMatch;
  if (month.size() != 3 || !isWord(month[0]) || !isWord(month[1]) || !isWord(month[2])) return Verdict::noMatch;
  if (day.size() > 2 || !allDigits(day)) return Verdict::noMatch;
  const bool clock = (time.size() == 4 || time.size() == 5) && time[time.size() - 3] == ':' &&
                     allDigits(time.substr(0, time.size() - 3)) && allDigits(time.substr(time.size() - 2));
  if (!clock && !(time.size() == 4 && allDigits(time))) return Verdict::noMatch;
  nameStart = fields[count - 1].end;
  while (nameStart < line.size() && isBlank(line[nameStart])) ++nameStart;
  return Verdict::match;
}

}  // namespace

UnixLineReading readUnixLine(std::string_view line) {
  if (line.empty() || types.find(line[0]) == std::string_view::npos) return {Verdict::noMatch};
  if (hasDoubtfulCharacter(line)) return {Verdict::unsure};
  std::size_t mode = 1;
  while (mode < line.size() && modeCharacters.find(line[mode]) != std::string_view::npos) ++mode;
  if (mode - 1 < minimumModeLength || mode - 1 > maximumModeLength || mode == line.size()) return {Verdict::noMatch};
  if (static_cast<unsigned char>(line[mode]) >= 0x80) return {Verdict::unsure};  // perhaps a Unicode space
  if (!isBlank(line[mode])) return {Verdict::noMatch};

  // The next eight fields at most: enough for both readings and the name's first.
  std::vector<Field> fields;
  std::size_t at = mode;
  while (fields.size() < 8) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    fields.push_back({line.substr(start, at - start), at});
  }
  // The pattern tries the group column first, then goes without it.
  std::size_t nameStart = 0;
  for (const bool withGroup : {true, false}) {
    const Verdict verdict = readColumns(line, fields, withGroup, nameStart);
    if (verdict == Verdict::match) return {Verdict::match, line[0], line.substr(nameStart)};
    if (verdict == Verdict::unsure) return {Verdict::unsure};
  }
  return {Verdict::noMatch};
}

}  // namespace orvane::RemoteDirectoryListing::detail
