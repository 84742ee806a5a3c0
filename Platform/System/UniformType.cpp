/*
 * Turns a file-name extension into a type identifier and answers whether one type is a kind of
 * another. Two constant tables drive it: one maps extensions to identifiers, the other lists the
 * direct parents of each identifier. An extension missing from the first table is looked up in the
 * shared MIME database, whose identifiers contain a slash. That slash later tells the conformance
 * walk to ask the database for ancestry, and then to carry on in the parent table from
 * public.image, public.movie or public.data.
 */
#include "Platform/System/UniformType.hpp"

#include <algorithm>
#include <array>

#include "Platform/Core/Text.hpp"
#include "Platform/System/SharedMimeDatabase_p.hpp"

namespace orvane::platform {
namespace {

// One row of the conformance graph: a type and its direct parents only, since the walk in
// conforms() finds the more distant ancestors. A row may name fewer than three parents, because
// aggregate initialization leaves the other views empty and the walk skips those.
struct TypeDeclaration {
  std::string_view identifier;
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
    {"com.canon.crw-raw-image", {"public.camera-raw-image"}},
    {"com.canon.cr3-raw-image", {"public.camera-raw-image"}},
    {"com.fuji.raw-image", {"public.camera-raw-image"}},
    {"com.olympus.or-raw-image", {"public.camera-raw-image"}},
    {"com.panasonic.rw2-raw-image", {"public.camera-raw-image"}},
    {"com.pentax.raw-image", {"public.camera-raw-image"}},
    {"com.samsung.raw-image", {"public.camera-raw-image"}},
    {"com.nikon.nrw-raw-image", {"public.camera-raw-image"}},
    {"com.adobe.photoshop-image", {"public.image"}},
    {"public.jpeg-2000", {"public.image"}},
    {"public.jxl", {"public.image"}},
    {"public.heics", {"public.heif-standard"}},
    {"com.truevision.tga-image", {"public.image"}},
    {"com.ilm.openexr-image", {"public.image"}},
    {"public.radiance", {"public.image"}},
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
    {"public.mpeg-2-video", {"public.movie"}},
    {"public.dv-movie", {"public.movie"}},
    {"com.microsoft.windows-media-wmv", {"public.movie"}},
    {"com.microsoft.advanced-systems-format", {"public.movie"}},
    {"com.adobe.flash.video", {"public.movie"}},
    {"org.smpte.mxf", {"public.movie"}},
    {"org.xiph.ogv", {"public.movie"}},
    {"com.adobe.pdf", {"public.data", "public.content"}},
    {"public.archive", {"public.data"}},
    {"public.zip-archive", {"public.archive"}},
    {"org.gnu.gnu-zip-archive", {"public.archive"}},
    {"public.tar-archive", {"public.archive"}},
    {"public.text", {"public.data", "public.content"}},
    {"public.plain-text", {"public.text"}},
    {"net.daringfireball.markdown", {"public.plain-text"}},
};

// One row of the extension table. Several extensions may share an identifier, as "jpg", "jpeg" and
// "jpe" do.
struct ExtensionMapping {
  std::string_view extension;
  std::string_view identifier;
};

// Keys must be lower case and without a dot, because the lookup compares them with a lower-cased
// extension. An identifier used here needs its own row in declarations, or the type would conform
// to nothing but itself. A row here also hides whatever the MIME database says about that
// extension.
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
    {"crw", "com.canon.crw-raw-image"},
    {"cr3", "com.canon.cr3-raw-image"},
    {"raf", "com.fuji.raw-image"},
    {"orf", "com.olympus.or-raw-image"},
    {"rw2", "com.panasonic.rw2-raw-image"},
    {"pef", "com.pentax.raw-image"},
    {"srw", "com.samsung.raw-image"},
    {"nrw", "com.nikon.nrw-raw-image"},
    {"psd", "com.adobe.photoshop-image"},
    {"jp2", "public.jpeg-2000"},
    {"j2k", "public.jpeg-2000"},
    {"jpf", "public.jpeg-2000"},
    {"jpx", "public.jpeg-2000"},
    {"jxl", "public.jxl"},
    {"heics", "public.heics"},
    {"tga", "com.truevision.tga-image"},
    {"exr", "com.ilm.openexr-image"},
    {"hdr", "public.radiance"},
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
    {"m2v", "public.mpeg-2-video"},
    {"vob", "public.mpeg"},
    {"dv", "public.dv-movie"},
    {"wmv", "com.microsoft.windows-media-wmv"},
    {"asf", "com.microsoft.advanced-systems-format"},
    {"flv", "com.adobe.flash.video"},
    {"f4v", "com.adobe.flash.video"},
    {"mxf", "org.smpte.mxf"},
    {"ogv", "org.xiph.ogv"},
    {"pdf", "com.adobe.pdf"},
    {"zip", "public.zip-archive"},
    {"gz", "org.gnu.gnu-zip-archive"},
    {"tar", "public.tar-archive"},
    {"txt", "public.plain-text"},
    {"md", "net.daringfireball.markdown"},
    {"markdown", "net.daringfireball.markdown"},
};

const TypeDeclaration* declaration(std::string_view identifier) {
  for (const auto& d : declarations)
    if (d.identifier == identifier) return &d;
  return nullptr;
}

// A type from the shared MIME database: its identifier is the media type.
bool isMediaType(std::string_view identifier) { return identifier.find('/') != std::string_view::npos; }

}  // namespace

// The table is asked first and the database only after it, so "PSD" becomes "psd" and gives
// com.adobe.photoshop-image whatever the system has installed.
std::optional<UniformType> UniformType::fromFilenameExtension(std::string_view extension) {
  if (extension.empty()) return std::nullopt;
  const std::string lower = text::lowercased(extension);
  for (const auto& m : extensions)
    if (m.extension == lower) return UniformType(std::string(m.identifier));
  // The database gets the extension as it was spelled, not `lower`: its case-sensitive patterns
  // tell "C" from "c", and it folds case itself for the others.
  if (auto type = SharedMimeDatabase::system().typeForExtension(extension)) return UniformType(std::move(*type));
  return std::nullopt;
}

// The extension is resolved to its one type first and then filtered; no second candidate is tried.
// With public.image as the supertype, "jpg" gives public.jpeg, while "zip" gives nothing.
std::optional<UniformType> UniformType::fromFilenameExtension(std::string_view extension,
                                                              const UniformType& supertype) {
  auto type = fromFilenameExtension(extension);
  if (type && type->conforms(supertype)) return type;
  return std::nullopt;
}

// A depth-first climb from this type towards the root. From public.heic it goes through
// public.heif-standard to public.image, which pushes public.data and public.content; the last one
// pushed is examined first. Visited types are not remembered, so a shared ancestor may be met
// twice, and a cycle added to the table could keep the loop from ending.
bool UniformType::conforms(const UniformType& other) const {
  // The graph is small and acyclic; walk it with an explicit stack.
  std::string_view stack[32];
  // The number of filled slots, and so also the index of the next free one. The views in the stack
  // refer to identifier_ or to string literals, which outlive the call.
  int depth = 0;
  stack[depth++] = identifier_;
  while (depth > 0) {
    const std::string_view current = stack[--depth];
    // Compared before any lookup, so a type conforms to itself even when no table or database
    // knows it.
    if (current == other.identifier_) return true;
    // Database types have no row in declarations, so their parents are worked out here. The result
    // joins the graph at general types only: "image/jpeg" reaches public.image but never
    // public.jpeg.
    if (isMediaType(current)) {
      // Up to two parents are pushed below, so two of the 32 slots must be free: at depth 30 they
      // fill slots 30 and 31.
      if (depth > 30) continue;
      const auto& database = SharedMimeDatabase::system();
      // The database follows its own subclass lines, so a type named "application/..." still
      // counts as an image if an ancestor is "image/...". Image is tested first, and a type that
      // descends from both kinds is treated as an image only.
      if (database.hasMediaType(current, "image"))
        stack[depth++] = "public.image";
      else if (database.hasMediaType(current, "video"))
        stack[depth++] = "public.movie";
      // Pushed for every media type, so one that is neither image nor video still conforms to
      // public.data and, through it, to public.item.
      stack[depth++] = "public.data";
      continue;
    }
    const auto* d = declaration(current);
    // Either the root or an identifier without a row: this branch ends, but others may still wait
    // on the stack.
    if (!d) continue;
    // Empty views are unused parent slots. A parent that finds the stack full is left out of the
    // walk, so a much wider graph needs a larger stack to keep its answers right.
    for (const auto parent : d->parents)
      if (!parent.empty() && depth < 32) stack[depth++] = parent;
  }
  return false;
}

}  // namespace orvane::platform
