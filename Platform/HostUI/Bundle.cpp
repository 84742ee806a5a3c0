/*
 * Finds the folder that holds a program's resources and looks up files and translated texts in it.
 * A text lookup takes the wanted languages from the environment, matches them against the ".lproj"
 * folders on disk, then tries the table of the chosen language and the one directly in the
 * resource folder. Folder listings and parsed tables live in process-wide maps, each with its own
 * mutex, so a Bundle itself holds just two paths. What is missing leads to an absent value, a
 * fallback or the key itself.
 */
#include "Platform/HostUI/Bundle.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Core/Path.hpp"
#include "Platform/Files/DirectoryReader.hpp"
#include "Platform/Files/FileData.hpp"
#include "Platform/HostUI/StringsTable_p.hpp"

namespace orvane::platform {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// 4 * 1,048,576 = 4,194,304 bytes.
constexpr std::size_t maximumTableBytes = 4 << 20;

// stat follows links, so a link whose target is gone counts as missing.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string executableFolder() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long target without an error, so a result that fills the buffer may be
  // incomplete and is treated as a failure. The current folder then stands in.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return ".";
  buffer.resize(static_cast<std::size_t>(n));
  return path::deletingLastComponent(buffer);
}

// Tables are read once per file and kept; they are resources of the product.
std::shared_ptr<const Table> loadTable(const std::string& file) {
  // Held while the file is read and parsed too, so two threads that want the same table do not
  // both load it.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Table>> cache;
  std::lock_guard lock(mutex);
  if (auto it = cache.find(file); it != cache.end()) return it->second;
  std::shared_ptr<const Table> table;
  if (const auto source = file::readStart(file, maximumTableBytes))
    table = std::make_shared<const Table>(strings_table::parse(*source));
  // A null table is kept as well: a file that could not be read is not tried again, even if it
  // appears later in the run.
  cache.emplace(file, table);
  return table;
}

// "vi_VN.UTF-8" -> "vi"; "C" and "POSIX" name no language.
std::string languageOf(std::string_view locale) {
  // Without a separator the whole text is taken. "sr@latin" gives "sr", and "C.UTF-8" gives "C",
  // which the next line drops.
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@-"));
  if (language == "C" || language == "POSIX") return std::string();
  return std::string(language);
}

}  // namespace

std::vector<std::string> Bundle::mainResourceFolders() {
  const std::string folder = executableFolder();
  // main() relies on this order: the last entry is both its fallback and the bundle's own path.
  return {path::appendingComponent(path::deletingLastComponent(folder), ORVANE_RESOURCE_FOLDER), folder};
}

const Bundle& Bundle::main() {
  static const Bundle bundle = [] {
    const auto folders = mainResourceFolders();
    const auto found = std::ranges::find_if(folders, isDirectory);
    return Bundle(folders.back(), found != folders.end() ? *found : folders.back());
  }();
  return bundle;
}

std::optional<Bundle> Bundle::open(std::string path) {
  if (!isDirectory(path)) return std::nullopt;
  // Copied first, since the order in which the two constructor arguments are set up is unspecified
  // and a moved-from path could otherwise be read.
  auto resources = path;
  return Bundle(std::move(path), std::move(resources));
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) const {
  std::string file(name);
  // An empty type adds no dot, so a folder or a name with its extension can be asked for as it is.
  if (!type.empty()) file += '.' + std::string(type);
  auto p = path::appendingComponent(resourcePath_, file);
  if (!exists(p)) return std::nullopt;
  return p;
}

std::vector<std::string> Bundle::localizations() const {
  // Every text lookup asks for the languages, and a resource folder (the
  // executable's own, when nothing is installed) can be large: list a folder once and again only when it changed (another
  // inode or modification time), as a folder gains an entry.
  struct Listing {
    // Inode numbers are unique only within one device, so both are compared.
    dev_t device;
    ino_t inode;
    timespec modified;
    std::vector<std::string> languages;
  };
  static std::mutex mutex;
  static std::map<std::string, Listing, std::less<>> listings;
  constexpr std::size_t maximumListings = 64;

  // A folder's time moves in steps (a clock tick, two seconds on some file
  // systems): one changed again within the step of the listing keeps its
  // time. So a listing is kept only once the folder's time is that far behind.
  constexpr time_t settledSeconds = 2;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct stat st {};
  // Taken before the folder is read: an entry added during the listing gives the folder a newer
  // time than the one kept, and the next call lists again.
  if (::stat(resourcePath_.c_str(), &st) != 0) return {};
  // Compared field by field: a folder may carry any time at all.
  const time_t settledBefore = now.tv_sec - settledSeconds;
  // With the clock at 100.5 s, settledBefore is 98: a folder time of 98.5 is settled, 98.6 is not.
  // A time in the future is not settled either.
  const bool settled = st.st_mtim.tv_sec < settledBefore ||
                       (st.st_mtim.tv_sec == settledBefore && st.st_mtim.tv_nsec <= now.tv_nsec);
  std::lock_guard lock(mutex);
  if (const auto it = listings.find(resourcePath_); it != listings.end()) {
    const Listing& l = it->second;
    if (l.device == st.st_dev && l.inode == st.st_ino && l.modified.tv_sec == st.st_mtim.tv_sec &&
        l.modified.tv_nsec == st.st_mtim.tv_nsec)
      return l.languages;
  }
  std::vector<std::string> found;
  if (FileDescriptor folder = openFolder(resourcePath_, true); folder.isValid()) {
    DirectoryReader reader(std::move(folder), resourcePath_);
    while (const auto entry = reader.nextOrFailure()) {
      const std::string_view name = entry->name;
      // ".lproj" has six characters: "vi.lproj" gives "vi", and a folder named just ".lproj" is
      // left out because its language would be empty. The folder check comes last, so only
      // matching names cost a stat.
      if (name.size() > 6 && name.ends_with(".lproj") && isDirectory(path::appendingComponent(resourcePath_, name)))
        found.emplace_back(name.substr(0, name.size() - 6));
    }
  }
  std::ranges::sort(found);
  if (!settled) {
    // Any entry still here failed the comparison above and is out of date.
    listings.erase(resourcePath_);
    return found;
  }
  // A full map is emptied as a whole; the dropped folders are simply listed again when next asked
  // for.
  if (listings.size() >= maximumListings) listings.clear();
  listings.insert_or_assign(resourcePath_, Listing{st.st_dev, st.st_ino, st.st_mtim, found});
  return found;
}

std::vector<std::string> Bundle::preferredLanguages() {
  std::vector<std::string> languages;
  auto add = [&](std::string_view locale) {
    auto language = languageOf(locale);
    // The first mention keeps its place: "vi_VN:vi:en" gives "vi", "en". Empty items between
    // colons are dropped here too.
    if (!language.empty() && std::ranges::find(languages, language) == languages.end())
      languages.push_back(std::move(language));
  };
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      add(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // The first variable with a value decides, even when it names no language: LC_ALL=C hides
  // LANG=vi_VN.UTF-8.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable); value && *value) {
      add(value);
      break;
    }
  }
  return languages;
}

std::optional<std::string> Bundle::preferredLocalization() const {
  const auto available = localizations();
  // The user's order decides, not the sorted order of the folders.
  for (const auto& language : preferredLanguages())
    if (std::ranges::find(available, language) != available.end()) return language;
  if (std::ranges::find(available, "en") != available.end()) return "en";
  return std::nullopt;
}

std::string Bundle::localizedString(std::string_view key, std::string_view table) const {
  const std::string file = std::string(table) + ".strings";
  std::vector<std::string> candidates;
  if (auto language = preferredLocalization())
    candidates.push_back(path::appendingComponent(path::appendingComponent(resourcePath_, *language + ".lproj"), file));
  // Tried last and per key: a text missing from "vi.lproj" is sought here next, not in "en.lproj".
  candidates.push_back(path::appendingComponent(resourcePath_, file));
  for (const auto& candidate : candidates) {
    if (auto loaded = loadTable(candidate)) {
      // Table's transparent comparison finds a string_view without building a string.
      if (auto it = loaded->find(key); it != loaded->end()) return it->second;
    }
  }
  return std::string(key);
}

}  // namespace orvane::platform
