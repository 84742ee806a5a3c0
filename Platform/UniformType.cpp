/*
 * Maps file-name extensions to uniform type identifiers and answers whether one type conforms to
 * another. Two constant tables hold all the knowledge: one leads from extension to identifier, the
 * other from identifier to its direct parents. A lookup yields a type that holds just its
 * identifier, and conformance is worked out on demand by walking up the parents. A new extension
 * therefore needs a mapping, and its identifier needs a declaration before it conforms to anything
 * but itself.
 */
#include "Platform/UniformType.hpp"

#include <algorithm>
#include <array>

#include "Platform/Text.hpp"

namespace orvane::platform {
namespace {

// One node of the graph with its direct parents only; more distant ancestors are found by the walk
// in conforms.
struct TypeDeclaration {
  std::string_view identifier;
  // A type can have at most three direct parents without widening this array.
  std::array<std::string_view, 3> parents;  // unused slots are empty
};

// The conformance graph. Every chain ends in public.item.
constexpr TypeDeclaration declarations[] = {
    {"public.data", {"public.item"}},
    {"public.content", {"public.item"}},
    {"public.directory", {"public.item"}},
    {"public.folder", {"public.directory"}},
    {"com.apple.package", {"public.directory"}},
    {"com.apple.bundle", {"public.directory", "com.apple.package"}},
    {"public.executable", {"public.item"}},
    {"com.apple.application", {"public.executable"}},
    {"com.apple.application-bundle", {"com.apple.application", "com.apple.bundle", "com.apple.package"}},
    {"com.apple.plugin", {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.framework", {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.installer-meta-package", {"com.apple.package"}},
    {"com.apple.rtfd", {"com.apple.package", "public.content"}},
    {"com.apple.photos.library", {"com.apple.package"}},
    {"com.apple.xcode.project", {"com.apple.package"}},
    {"public.image", {"public.data", "public.content"}},
    {"public.jpeg", {"public.image"}},
    {"public.png", {"public.image"}},
    {"com.compuserve.gif", {"public.image"}},
    {"public.heic", {"public.heif-standard"}},
    {"public.heif", {"public.heif-standard"}},
    {"public.heif-standard", {"public.image"}},
    {"org.webmproject.webp", {"public.image"}},
    {"public.tiff", {"public.image"}},
    {"com.microsoft.bmp", {"public.image"}},
    {"com.microsoft.ico", {"public.image"}},
    {"com.apple.icns", {"public.image"}},
    {"public.svg-image", {"public.image"}},
    {"public.avif", {"public.image"}},
    {"public.camera-raw-image", {"public.image"}},
    {"public.audiovisual-content", {"public.data", "public.content"}},
    {"public.movie", {"public.audiovisual-content"}},
    {"public.video", {"public.movie"}},
    {"com.apple.quicktime-movie", {"public.movie"}},
    {"public.mpeg-4", {"public.movie"}},
    {"com.apple.m4v-video", {"public.movie"}},
    {"public.avi", {"public.movie"}},
    {"public.mpeg", {"public.movie"}},
    {"org.matroska.mkv", {"public.movie"}},
    {"org.webmproject.webm", {"public.movie"}},
    {"public.3gpp", {"public.movie"}},
    {"public.mpeg-2-transport-stream", {"public.movie"}},
    {"com.adobe.pdf", {"public.data", "public.content"}},
    {"public.archive", {"public.data"}},
    {"public.zip-archive", {"public.archive"}},
    {"org.gnu.gnu-zip-archive", {"public.archive"}},
    {"public.tar-archive", {"public.archive"}},
    {"public.text", {"public.data", "public.content"}},
    {"public.plain-text", {"public.text"}},
    {"net.daringfireball.markdown", {"public.plain-text"}},
};

// The extension is stored without a dot and in lower case, because lookups compare it with
// lower-cased input.
struct ExtensionMapping {
  std::string_view extension;
  std::string_view identifier;
};

// The table is searched from the top and the first match wins, so a second entry for the same
// extension would have no effect. Several extensions may share one identifier, as jpg, jpeg and
// jpe do.
constexpr ExtensionMapping extensions[] = {
    {"app", "com.apple.application-bundle"},
    {"bundle", "com.apple.bundle"},
    {"plugin", "com.apple.plugin"},
    {"appex", "com.apple.plugin"},
    {"kext", "com.apple.bundle"},
    {"xpc", "com.apple.bundle"},
    {"qlgenerator", "com.apple.bundle"},
    {"framework", "com.apple.framework"},
    {"mpkg", "com.apple.installer-meta-package"},
    {"rtfd", "com.apple.rtfd"},
    {"photoslibrary", "com.apple.photos.library"},
    {"xcodeproj", "com.apple.xcode.project"},
    {"jpg", "public.jpeg"},
    {"jpeg", "public.jpeg"},
    {"jpe", "public.jpeg"},
    {"png", "public.png"},
    {"gif", "com.compuserve.gif"},
    {"heic", "public.heic"},
    {"heif", "public.heif"},
    {"webp", "org.webmproject.webp"},
    {"tif", "public.tiff"},
    {"tiff", "public.tiff"},
    {"bmp", "com.microsoft.bmp"},
    {"ico", "com.microsoft.ico"},
    {"icns", "com.apple.icns"},
    {"svg", "public.svg-image"},
    {"avif", "public.avif"},
    {"dng", "public.camera-raw-image"},
    {"cr2", "public.camera-raw-image"},
    {"nef", "public.camera-raw-image"},
    {"arw", "public.camera-raw-image"},
    {"mov", "com.apple.quicktime-movie"},
    {"qt", "com.apple.quicktime-movie"},
    {"mp4", "public.mpeg-4"},
    {"m4v", "com.apple.m4v-video"},
    {"avi", "public.avi"},
    {"mpg", "public.mpeg"},
    {"mpeg", "public.mpeg"},
    {"mkv", "org.matroska.mkv"},
    {"webm", "org.webmproject.webm"},
    {"3gp", "public.3gpp"},
    {"mts", "public.mpeg-2-transport-stream"},
    {"m2ts", "public.mpeg-2-transport-stream"},
    {"pdf", "com.adobe.pdf"},
    {"zip", "public.zip-archive"},
    {"gz", "org.gnu.gnu-zip-archive"},
    {"tar", "public.tar-archive"},
    {"txt", "public.plain-text"},
    {"md", "net.daringfireball.markdown"},
    {"markdown", "net.daringfireball.markdown"},
};

// Returns a pointer into the constant table, valid for the whole run, or null for an identifier
// that has no entry. The root public.item is such a case: it appears only as a parent.
const TypeDeclaration* declaration(std::string_view identifier) {
  for (const auto& d : declarations)
    if (d.identifier == identifier) return &d;
  return nullptr;
}

}  // namespace

// Expects the bare extension: "JPG" gives public.jpeg, but ".jpg" with its dot matches nothing.
std::optional<UniformType> UniformType::fromFilenameExtension(std::string_view extension) {
  if (extension.empty()) return std::nullopt;
  const std::string lower = text::lowercased(extension);
  for (const auto& m : extensions)
    if (m.extension == lower) return UniformType(std::string(m.identifier));
  return std::nullopt;
}

// Filters the one type the extension maps to; it does not look for another that would fit. "app"
// with public.data as supertype gives nothing, since application bundles descend from directories
// and executables.
std::optional<UniformType> UniformType::fromFilenameExtension(std::string_view extension,
                                                              const UniformType& supertype) {
  auto type = fromFilenameExtension(extension);
  if (type && type->conforms(supertype)) return type;
  return std::nullopt;
}

// Every type conforms to itself, even one without a declaration, because the start is compared
// before its parents are looked up. For application-bundle against public.directory, the walk pops
// package first, as the last parent pushed, then finds public.directory as its parent.
bool UniformType::conforms(const UniformType& other) const {
  // The graph is small and acyclic; walk it with an explicit stack.
  std::string_view stack[32];
  // Counts the used slots, so the top is at depth - 1. Each step removes one entry and adds at
  // most three; starting from application-bundle, the stack never holds more than three.
  int depth = 0;
  stack[depth++] = identifier_;
  while (depth > 0) {
    const std::string_view current = stack[--depth];
    if (current == other.identifier_) return true;
    const auto* d = declaration(current);
    // Reaching public.item or an undeclared type ends this branch only; other branches may still
    // be waiting on the stack.
    if (!d) continue;
    // Visited types are not remembered, so a shared ancestor such as public.directory can be
    // walked twice. That costs little, but a cycle in the table would keep the loop from ending.
    for (const auto parent : d->parents)
      if (!parent.empty() && depth < 32) stack[depth++] = parent;
  }
  return false;
}

}  // namespace orvane::platform
