// The request context from the file manager's selection: the target, the
// selected paths, and the facts about the selection that decide which
// actions make sense.
#include <algorithm>
#include <array>

#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "OrvaneActionKit/FinderSelectionFacts.hpp"
#include "OrvaneSync/FinderSync.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/HostUI/ModifierFlags.hpp"
#include "Platform/System/UniformType.hpp"

namespace orvane {

using platform::FileURL;
using platform::UniformType;

namespace {

namespace key = FinderSelectionFacts;

// Compared with lower-cased extensions, so it must itself be lower case and have no dot.
constexpr std::string_view lockedContainerExtension = "ovlock";

// What the rules need to know of one selected item, worked out once.
struct Item {
  // Points into the list the item was made from; that list must outlive the item and must not grow
  // meanwhile.
  const FileURL* url;
  std::string lowerExtension;
  std::optional<UniformType> contentType;  // among the types that are data

  explicit Item(const FileURL& u) : url(&u) {
    const auto extension = platform::path::extension(u.path);
    lowerExtension = platform::text::lowercased(extension);
    // The type comes from the extension alone and the file is not opened, so a text file renamed
    // to "a.png" counts as an image.
    contentType = UniformType::fromFilenameExtension(extension, UniformType::data());
  }
  bool isDirectoryURL() const { return url->isDirectory; }
  bool isImage() const { return contentType && contentType->conforms(UniformType::image()); }
  // The extensions passed in must be lower case. A folder named "scans.pdf" fails on the directory
  // test, whatever its extension.
  bool isFileWithExtension(std::initializer_list<std::string_view> extensions) const {
    return !isDirectoryURL() && std::ranges::find(extensions, lowerExtension) != extensions.end();
  }
  // Has no directory test, unlike the file rules: a folder with this extension counts as a
  // container too, which agrees with isPlainFolder refusing it.
  bool isLockedContainer() const { return lowerExtension == lockedContainerExtension; }
};

std::string fact(bool value) { return std::string(FinderSelectionFacts::text(value)); }

// Translates the four keys that requests know about; other bits in the flags, such as caps lock,
// are dropped.
FinderModifierKeys modifierKeys(std::uint64_t flags) {
  using platform::ModifierFlags;
  FinderModifierKeys keys;
  if (flags & ModifierFlags::command) keys.formUnion(FinderModifierKeys::command);
  if (flags & ModifierFlags::option) keys.formUnion(FinderModifierKeys::option);
  if (flags & ModifierFlags::shift) keys.formUnion(FinderModifierKeys::shift);
  if (flags & ModifierFlags::control) keys.formUnion(FinderModifierKeys::control);
  return keys;
}

}  // namespace

// Tells a folder that the user sees as a folder from one shown as a single item. "Photos" has no
// extension and passes, "Notes.app" is a package and fails, and a folder whose extension has no
// known type passes.
bool FinderSync::isPlainFolder(const FileURL& url) {
  if (!url.isDirectory) return false;
  const auto extension = platform::path::extension(url.path);
  if (platform::text::lowercased(extension) == lockedContainerExtension) return false;
  if (extension.empty()) return true;
  // Packages are directories, not data, so this asks for the extension's type
  // among all types: an application bundle is a package, not a plain folder.
  const auto type = UniformType::fromFilenameExtension(extension);
  return !(type && type->conforms(UniformType::package()));
}

// Shared by both ends of a menu's life: buildMenu calls it without modifiers to decide what to
// show, dispatchAction with them to fill the request. The facts therefore describe whatever is
// selected at the time of the call.
FinderActionContext FinderSync::makeContext(FinderActionContext::Source source, bool includeModifiers) const {
  using Source = FinderActionContext::Source;
  std::vector<FileURL> selected;
  // Menus of a container or the sidebar concern the folder itself, so the controller is not asked
  // for items and the selection stays empty.
  if (source != Source::containerContextMenu && source != Source::sidebarContextMenu)
    selected = environment_.controller->selectedItemURLs().value_or(std::vector<FileURL>{});

  FinderActionContext context;
  context.source = source;
  // With no items all_of would answer true for each rule, and an empty selection would pass for
  // all images and all archives at once. The facts are left out instead.
  if (!selected.empty()) {
    std::vector<Item> items;
    items.reserve(selected.size());
    for (const auto& url : selected) items.emplace_back(url);
    auto all = [&items](auto rule) { return std::ranges::all_of(items, rule); };
    auto& o = context.options;
    // Set for exactly one item; with two or more the key is absent, not "false".
    if (items.size() == 1) o[std::string(key::singleSelectionIsDirectory)] = fact(isPlainFolder(*items[0].url));
    o[std::string(key::selectionAllDirectories)] = fact(all([](const Item& i) { return isPlainFolder(*i.url); }));
    // For "a.jpg" and "b.png" this gives "true", while the JPEG, HEIC and WebP facts below give
    // "false".
    o[std::string(key::selectionAllImages)] =
        fact(all([](const Item& i) { return !i.isDirectoryURL() && i.isImage(); }));
    o[std::string(key::selectionAllPDFs)] = fact(all([](const Item& i) { return i.isFileWithExtension({"pdf"}); }));
    o[std::string(key::selectionAllPDFsOrImages)] =
        fact(all([](const Item& i) { return !i.isDirectoryURL() && (i.lowerExtension == "pdf" || i.isImage()); }));
    o[std::string(key::selectionAllVideos)] = fact(all([](const Item& i) {
      return !i.isDirectoryURL() && i.contentType && i.contentType->conforms(UniformType::movie());
    }));
    // Both tests are needed: the image type alone would let a PNG through, and the extension
    // narrows it to the JPEG spellings.
    o[std::string(key::selectionAllJPEG)] = fact(all([](const Item& i) {
      return i.isImage() && i.isFileWithExtension({"jpg", "jpeg", "jpe"});
    }));
    o[std::string(key::selectionAllHEIC)] = fact(all([](const Item& i) {
      return i.isImage() && i.isFileWithExtension({"heic", "heif"});
    }));
    o[std::string(key::selectionAllWebP)] =
        fact(all([](const Item& i) { return i.isImage() && i.isFileWithExtension({"webp"}); }));
    o[std::string(key::selectionAllArchives)] =
        fact(all([](const Item& i) { return !i.isDirectoryURL() && ArchiveCatalog::isArchivePath(i.url->path); }));
    o[std::string(key::selectionAllZIPs)] = fact(all([](const Item& i) { return i.isFileWithExtension({"zip"}); }));
    o[std::string(key::selectionAllSecureContainers)] = fact(all([](const Item& i) { return i.isLockedContainer(); }));
    o[std::string(key::selectionContainsSecureContainers)] =
        fact(std::ranges::any_of(items, [](const Item& i) { return i.isLockedContainer(); }));
  }
  if (auto target = environment_.controller->targetedURL()) context.target = target->path;
  // Keeps the controller's order, which matters because the folder size title looks at the first
  // path.
  for (const auto& url : selected) context.selection.push_back(url.path);
  if (includeModifiers) context.modifiers = modifierKeys(platform::ModifierFlags::current());
  return context;
}

}  // namespace orvane
