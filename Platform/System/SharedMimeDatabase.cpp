#include "Platform/System/SharedMimeDatabase_p.hpp"

#include <charconv>
#include <set>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Files/FileData.hpp"
#include "Platform/Files/UserDirectories.hpp"

namespace orvane::platform {
namespace {

// Debian's globs2 is about 40 KiB and its subclasses about 20 KiB; a file far
// larger is not a database. The cap also bounds what a file costs to keep: a
// megabyte of short lines keeps some 10 MB of entries.
constexpr std::uint64_t maximumFileBytes = 1 << 20;
// Subclass chains are a few steps long; the walk meets at most this many
// distinct types, so a cyclic or endlessly branching file ends it.
constexpr std::size_t maximumAncestors = 64;

// The file's text, or "" when it is missing, unreadable or too large.
std::string contents(const std::string& file) {
  try {
    std::string text = file::read(file, maximumFileBytes);
    return text.size() > maximumFileBytes ? std::string() : text;
  } catch (const Error&) {
    return std::string();
  }
}

// Calls `line` for each line of `text` that is neither empty nor a comment.
template <typename Visit>
void forEachLine(std::string_view text, Visit line) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view current = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!current.empty() && current.front() != '#') line(current);
  }
}

// The next ':'-separated field of `rest`, which loses it.
std::string_view field(std::string_view& rest) {
  const auto colon = rest.find(':');
  const std::string_view value = rest.substr(0, colon);
  rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  return value;
}

// The extension of a pattern of the form "*.<extension>"; empty for any other.
std::string_view patternExtension(std::string_view pattern) {
  if (!pattern.starts_with("*.")) return {};
  const std::string_view extension = pattern.substr(2);
  if (extension.find_first_of("*?[]./\\") != std::string_view::npos) return {};
  return extension;
}

// The key of an extension that matches in any case. Lower-casing ill-formed
// UTF-8 would make every invalid byte the same replacement character, so such
// an extension stays as it is and matches only its own bytes.
std::string foldedKey(std::string_view extension) {
  return text::isValidUTF8(extension) ? text::lowercased(extension) : std::string(extension);
}

}  // namespace

SharedMimeDatabase SharedMimeDatabase::load(const std::vector<std::string>& dataFolders) {
  SharedMimeDatabase database;
  for (const auto& folder : dataFolders) database.addFolder(path::appendingComponent(folder, "mime"));
  return database;
}

const SharedMimeDatabase& SharedMimeDatabase::system() {
  static const SharedMimeDatabase database = load(dataDirectories());
  return database;
}

void SharedMimeDatabase::addFolder(const std::string& folder) {
  // globs2 lines are "weight:type:pattern[:flags[:...]]"; the flag "cs" makes
  // the pattern case-sensitive.
  Matches caseSensitive, anyCase;
  forEachLine(contents(path::appendingComponent(folder, "globs2")), [&](std::string_view line) {
    const std::string_view weightText = field(line);
    const std::string_view type = field(line);
    const std::string_view extension = patternExtension(field(line));
    const std::string_view flags = field(line);
    int weight = 0;
    const auto [end, error] = std::from_chars(weightText.data(), weightText.data() + weightText.size(), weight);
    if (error != std::errc() || end != weightText.data() + weightText.size() || extension.empty() ||
        type.find('/') == std::string_view::npos)
      return;
    const bool sensitive = flags.find("cs") != std::string_view::npos;
    auto& matches = sensitive ? caseSensitive : anyCase;
    const std::string key = sensitive ? std::string(extension) : foldedKey(extension);
    auto [it, added] = matches.try_emplace(key, Match{weight, std::string(type)});
    if (added || weight < it->second.weight) return;
    if (weight > it->second.weight)
      it->second = Match{weight, std::string(type)};
    else if (it->second.type != type)
      it->second.type.clear();
  });
  // A folder earlier in the list keeps what it said about an extension.
  caseSensitive_.merge(caseSensitive);
  anyCase_.merge(anyCase);

  forEachLine(contents(path::appendingComponent(folder, "subclasses")), [&](std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return;
    // A line repeated (or listed by two folders) is one parent.
    parents_[std::string(line.substr(0, space))].emplace(line.substr(space + 1));
  });
}

std::optional<std::string> SharedMimeDatabase::typeForExtension(std::string_view extension) const {
  if (extension.empty()) return std::nullopt;
  const auto lookup = [](const Matches& matches, std::string_view key) -> const Match* {
    const auto it = matches.find(key);
    return it == matches.end() ? nullptr : &it->second;
  };
  const Match* exact = lookup(caseSensitive_, extension);
  const Match* folded = lookup(anyCase_, foldedKey(extension));
  // A pattern of the name's own spelling beats one of any case at equal weight.
  const Match* best = exact && (!folded || exact->weight >= folded->weight) ? exact : folded;
  if (!best || best->type.empty()) return std::nullopt;
  return best->type;
}

bool SharedMimeDatabase::hasMediaType(std::string_view type, std::string_view media) const {
  // Each type is looked at once, so repeated or cyclic lines cost nothing and
  // cannot crowd a real ancestor out of the budget.
  std::set<std::string_view> seen{type};
  std::vector<std::string_view> pending{type};
  while (!pending.empty()) {
    const std::string_view current = pending.back();
    pending.pop_back();
    if (current.size() > media.size() && current.starts_with(media) && current[media.size()] == '/') return true;
    const auto parents = parents_.find(current);
    if (parents == parents_.end()) continue;
    for (const auto& parent : parents->second) {
      if (seen.size() >= maximumAncestors) break;
      if (seen.insert(parent).second) pending.push_back(parent);
    }
  }
  return false;
}

}  // namespace orvane::platform
