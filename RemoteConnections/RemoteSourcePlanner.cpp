/*
 * Flattens the selected files and folders into a plan and then shapes that plan into upload groups
 * with free remote names. plan() examines each selection through the FileManager, walks folders
 * and sets symbolic links aside. It puts each selected item ahead of its contents, and
 * Plan::groups depends on that order to see where one selection ends and the next begins. Groups
 * hold renamed copies, so the plan itself stays unchanged and can be grouped again with other
 * names or another policy.
 */
#include "RemoteConnections/RemoteSourcePlanner.hpp"

#include <sys/stat.h>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/SaturatingArithmetic.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Files/DirectoryWalk.hpp"
#include "Platform/Files/FileResources.hpp"
#include "Platform/Process/Task.hpp"
#include "RemoteConnections/RemoteCollisionResolver_p.hpp"
#include "RemoteConnections/RemoteUploadError.hpp"

namespace orvane::RemoteSourcePlanner {

namespace {

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> pieces;
  while (!path.empty()) {
    const auto slash = path.find('/');
    if (slash != 0) pieces.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return pieces;
}

std::string lastPathComponent(const std::string& path) {
  if (path == "/") return path;
  // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole text is returned.
  return path.substr(path.rfind('/') + 1);
}

template <class Predicate>
std::vector<Item> itemsWhere(const std::vector<Item>& items, Predicate keep) {
  std::vector<Item> result;
  for (const auto& item : items)
    if (keep(item)) result.push_back(item);
  return result;
}

std::int64_t sizeOfFiles(const std::vector<Item>& items) {
  std::int64_t total = 0;
  for (const auto& item : items)
    if (!item.isDirectory) total = platform::saturatingAdd(total, item.size);
  return total;
}

// `path` without as many leading characters as `prefix` has. Items the planner
// made begin with the prefix itself; for others, whole UTF-8 sequences are
// counted so that no character is cut in two.
std::string_view droppingPrefixLength(std::string_view path, std::string_view prefix) {
  if (path.starts_with(prefix)) return path.substr(prefix.size());
  std::size_t characters = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted, so "é" (C3 A9)
  // counts as one character.
  for (const unsigned char c : prefix) characters += (c & 0xC0) != 0x80;
  std::size_t at = 0;
  while (at < path.size() && characters > 0) {
    ++at;
    while (at < path.size() && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80) ++at;
    --characters;
  }
  return path.substr(at);
}

Item makeItem(std::string path, std::string relativePath, const FileManager::Values& values) {
  return {platform::FileURL::fileURL(path, values.isDirectory), std::move(relativePath),
          values.isDirectory ? 0 : values.fileSize, values.isDirectory};
}

}  // namespace

bool Item::operator==(const Item& other) const {
  return source == other.source && size == other.size && isDirectory == other.isDirectory &&
         platform::text::equal(relativePath, other.relativePath);
}

std::string Item::relativeDirectory() const {
  const auto pieces = components(relativePath);
  std::string joined;
  // Written as i + 1 < size because size - 1 would wrap around for a path without components.
  // "a/b/c.txt" gives "a/b".
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (i > 0) joined += '/';
    joined += pieces[i];
  }
  return joined;
}

std::string Item::name() const {
  const auto pieces = components(relativePath);
  return pieces.empty() ? std::string() : std::string(pieces.back());
}

std::vector<Item> Group::files() const { return itemsWhere(items, [](const Item& i) { return !i.isDirectory; }); }
std::vector<Item> Group::directories() const { return itemsWhere(items, [](const Item& i) { return i.isDirectory; }); }
std::int64_t Group::totalBytes() const { return sizeOfFiles(items); }

std::vector<Item> Plan::files() const { return itemsWhere(items, [](const Item& i) { return !i.isDirectory; }); }
std::int64_t Plan::totalBytes() const { return sizeOfFiles(items); }

// Splits the items into runs that each begin at a top-level item, and gives each run one remote
// name. Names are compared by their comparison key, so existing names are converted once up front
// and new ones as they are taken.
std::vector<Group> Plan::groups(const std::set<std::string>& existingNames, RemoteCollisionPolicy policy,
                                bool caseInsensitive) const {
  std::set<std::string> taken;
  for (const auto& name : existingNames) taken.insert(RemoteCollisionResolver::comparisonKey(name, caseInsensitive));

  const auto isTopLevel = [](const Item& item) { return item.relativePath.find('/') == std::string::npos; };
  std::vector<Group> result;
  std::size_t start = 0;
  while (start < items.size() && !isTopLevel(items[start])) ++start;  // before the first: in no group
  while (start < items.size()) {
    std::size_t end = start + 1;
    while (end < items.size() && !isTopLevel(items[end])) ++end;
    const Item& top = items[start];
    // No name means the policy skips this item. Its whole run is then left out, and the loop
    // carries on at the next top-level item.
    if (auto remoteName = RemoteCollisionResolver::resolveAgainstKeys(top.relativePath, taken, policy, caseInsensitive)) {
      // Recorded at once, so that a later selection of the same name, perhaps from another folder,
      // is checked against this one too.
      taken.insert(RemoteCollisionResolver::comparisonKey(*remoteName, caseInsensitive));
      Group group{*remoteName, top.source, top.isDirectory, {}};
      group.items.reserve(end - start);
      for (std::size_t i = start; i < end; ++i) {
        Item copy = items[i];
        // Only the first component changes: with "Photos" renamed to "Photos 2", "Photos/a.jpg"
        // loses "Photos" and becomes "Photos 2/a.jpg". The top-level item leaves nothing after the
        // prefix and becomes the remote name itself.
        copy.relativePath = *remoteName + std::string(droppingPrefixLength(items[i].relativePath, top.relativePath));
        group.items.push_back(std::move(copy));
      }
      result.push_back(std::move(group));
    }
    start = end;
  }
  return result;
}

const FileManager& FileManager::standard() {
  // Created on the first call and shared by later callers; the class has no state of its own.
  static const FileManager manager;
  return manager;
}

FileManager::Values FileManager::values(const std::string& path) const {
  const auto values = platform::fileResourceValues(path, false);
  return {values.isDirectory(), values.type == platform::FileResourceType::symbolicLink, values.fileSize};
}

bool FileManager::exists(const std::string& path) const {
  struct stat status{};
  // stat follows links, so a dangling link fails here. Any other failure, such as a parent folder
  // that may not be searched, also counts as not existing.
  return ::stat(path.c_str(), &status) == 0;
}

// Builds the result in a local plan, so an exception on the way discards everything gathered up to
// then.
Plan plan(const std::vector<platform::FileURL>& selection, const FileManager& fileManager, std::stop_token cancel) {
  Plan result;
  for (const auto& selected : selection) {
    platform::checkCancellation(cancel);
    const platform::FileURL root = selected.standardized();
    FileManager::Values values;
    try {
      values = fileManager.values(root.path);
    } catch (const platform::FileError&) {
      throw RemoteUploadError::sourceMissing(root.path);
    }
    // values() describes a link itself and succeeds for a dangling one, so this second question is
    // what catches a missing target.
    if (!fileManager.exists(root.path)) throw RemoteUploadError::sourceMissing(root.path);

    if (values.isSymbolicLink) {
      result.skippedSymlinks.push_back(root);
      continue;
    }
    const std::string rootName = lastPathComponent(root.path);
    if (!values.isDirectory) {
      result.items.push_back({root, rootName, values.fileSize, false});
      continue;
    }
    // The folder goes in before its contents and even if it cannot be opened, so groups() still
    // finds a top-level item and an empty folder is kept in the plan.
    result.items.push_back({root, rootName, 0, true});
    // A folder that cannot be opened (gone, no permission) contributes no
    // contents and no error.
    const platform::FileDescriptor folder = platform::openFolder(root.path, false);
    if (!folder.isValid()) continue;
    // The walk works on the descriptor held by folder, which is declared first and therefore
    // closed only after the walk has been destroyed.
    platform::DirectoryWalk walk(folder.get());
    while (const auto* entry = walk.next()) {
      platform::checkCancellation(cancel);
      const std::string relativePath = entry->relativePath();
      const std::string entryPath = platform::path::appendingComponent(root.path, relativePath);
      const auto entryValues = fileManager.values(entryPath);  // a failure here fails the plan
      if (entryValues.isSymbolicLink) {
        result.skippedSymlinks.push_back(platform::FileURL::fileURL(entryPath, false));
        // Keeps the walk from entering whatever lies behind the link, so no items from outside the
        // selected folder slip in.
        walk.skipDescendants();
        continue;
      }
      // The walk's paths start below the selected folder, so its name is put in front:
      // "2024/a.jpg" in "Photos" becomes "Photos/2024/a.jpg".
      result.items.push_back(makeItem(entryPath, rootName + "/" + relativePath, entryValues));
    }
  }
  return result;
}

// Runs the full plan and passes on its errors; the list of skipped links is dropped.
std::vector<Item> items(const std::vector<platform::FileURL>& selection, const FileManager& fileManager,
                        std::stop_token cancel) {
  return plan(selection, fileManager, std::move(cancel)).items;
}

std::string renamed(std::string_view name, std::int64_t attempt) {
  if (attempt < 2) return std::string(name);
  const std::string number = std::to_string(attempt);
  // An extension follows the last "." when something other than dots comes
  // before it and it is neither empty nor holds a space ("Makefile", ".env",
  // "notes." and "v1. final" have none).
  const auto dot = name.rfind('.');
  // All conditions must hold. "archive.tar.gz" passes with its last dot, while "..a" fails because
  // only a dot comes before that dot, and its second attempt is "..a 2".
  const bool hasExtension = dot != std::string_view::npos && dot > 0 &&
                            name.substr(0, dot).find_first_not_of('.') != std::string_view::npos &&
                            dot + 1 < name.size() && name.substr(dot + 1).find(' ') == std::string_view::npos;
  if (!hasExtension) return std::string(name) + " " + number;
  // The second part begins at the dot itself, so the number lands between the stem and the
  // extension.
  return std::string(name.substr(0, dot)) + " " + number + std::string(name.substr(dot));
}

}  // namespace orvane::RemoteSourcePlanner
