#include "Platform/HostUI/FontInfo.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "Platform/Core/TextDecoding.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Process/DeferredLibrary.hpp"

namespace orvane::platform::fonts {
namespace {

constexpr FT_Long maximumFaces = 256;

enum NameID : FT_UShort {
  family = 1,
  subfamily = 2,
  postScript = 6,
  typographicFamily = 16,
  typographicSubfamily = 17,
};

struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// How much a name record is worth: Unicode records beat Mac Roman ones, and
// US English beats other languages. Zero for records we cannot decode.
int preference(const FT_SfntName& name) {
  int score = 0;
  if (name.platform_id == TT_PLATFORM_MICROSOFT &&
      (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4 ||
       name.encoding_id == TT_MS_ID_SYMBOL_CS)) {
    score = 30 + (name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 5 : 0);
  } else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
    score = 20;
  } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
    score = 10 + (name.language_id == TT_MAC_LANGID_ENGLISH ? 5 : 0);
  }
  return score;
}

std::optional<std::string> decodeName(const FT_SfntName& name) {
  const std::string_view bytes(reinterpret_cast<const char*>(name.string), name.string_len);
  if (name.platform_id == TT_PLATFORM_MACINTOSH) {
    // Mac Roman: ASCII below 0x80, which is all the names of most fonts.
    for (unsigned char c : bytes)
      if (c >= 0x80) return std::nullopt;
    return std::string(bytes);
  }
  return text::decodeUTF16(bytes, StringEncoding::utf16BigEndian);
}

struct NameTable {
  std::optional<std::string> names[5];
  int scores[5] = {0, 0, 0, 0, 0};

  static int slot(FT_UShort id) {
    switch (id) {
      case family: return 0;
      case subfamily: return 1;
      case postScript: return 2;
      case typographicFamily: return 3;
      case typographicSubfamily: return 4;
      default: return -1;
    }
  }

  void read(FT_Face face) {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
      FT_SfntName name;
      if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
      const int at = slot(name.name_id);
      const int score = preference(name);
      if (at < 0 || score <= scores[at]) continue;
      if (auto decoded = decodeName(name)) {
        names[at] = std::move(decoded);
        scores[at] = score;
      }
    }
  }
};


FontDescriptor describe(FT_Face face) {
  FontDescriptor descriptor;
  NameTable table;
  table.read(face);
  descriptor.familyName = table.names[3] ? table.names[3] : table.names[0];
  descriptor.styleName = table.names[4] ? table.names[4] : table.names[1];
  descriptor.postScriptName = table.names[2];
  return descriptor;
}

// FreeType reads through this descriptor with pread instead of opening and
// mapping the path itself: opening a FIFO named like a font would block, and
// a mapped file that shrinks under the reader would crash it.
class FontFile {
 public:
  explicit FontFile(const std::string& path) {
    try {
      fd_ = FileDescriptor::openRegularFile(path);
      size_ = static_cast<unsigned long>(fd_.size());
    } catch (const FileError&) {
      fd_ = FileDescriptor();
    }
  }

  bool isOpen() const { return fd_.isValid(); }

  // A fresh stream over the file for one face; FreeType keeps a pointer to it.
  FT_Open_Args arguments(FT_StreamRec& stream) const {
    stream = FT_StreamRec{};
    stream.size = size_;
    stream.descriptor.value = fd_.get();
    stream.read = &FontFile::read;
    stream.close = nullptr;
    FT_Open_Args arguments{};
    arguments.flags = FT_OPEN_STREAM;
    arguments.stream = &stream;
    return arguments;
  }

 private:
  static unsigned long read(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    // A seek (count 0) succeeds when it stays inside the file.
    if (count == 0) return offset <= stream->size ? 0 : 1;
    unsigned long done = 0;
    while (done < count) {
      const ssize_t n = ::pread(static_cast<int>(stream->descriptor.value), buffer + done, count - done,
                                static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<unsigned long>(n);
    }
    return done;
  }

  FileDescriptor fd_;
  unsigned long size_ = 0;
};

}  // namespace

std::vector<FontDescriptor> descriptorsFromFile(const std::string& path) {
  std::vector<FontDescriptor> descriptors;
  const FontFile file(path);
  if (!file.isOpen()) return descriptors;
  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0) return descriptors;
  Library library(rawLibrary);

  FT_Long faces = 1;
  for (FT_Long index = 0; index < faces && index < maximumFaces; ++index) {
    FT_StreamRec stream;
    const FT_Open_Args arguments = file.arguments(stream);
    FT_Face rawFace = nullptr;
    if (FT_Open_Face(library.get(), &arguments, index, &rawFace) != 0) break;
    Face face(rawFace);
    // FreeType also reads bitmap and Type 1 fonts (BDF, PCF, PFA, ...);
    // only TrueType and OpenType fonts and their collections are fonts here.
    if (!FT_IS_SFNT(face.get())) break;
    if (index == 0) faces = face->num_faces;
    descriptors.push_back(describe(face.get()));
  }
  return descriptors;
}

}  // namespace orvane::platform::fonts

// FreeType (with libpng and brotli behind it) is loaded the first time a
// font file's names are read: no other command or page needs it.
namespace {
constexpr orvane::platform::DeferredLibrary freetype{"libfreetype.so.6"};
}  // namespace

extern "C" {
FT_Error (FT_Init_FreeType)(FT_Library* alibrary) { return ORVANE_DEFERRED(freetype, FT_Init_FreeType)(alibrary); }
FT_Error (FT_Done_FreeType)(FT_Library library) { return ORVANE_DEFERRED(freetype, FT_Done_FreeType)(library); }
FT_Error (FT_Open_Face)(FT_Library library, const FT_Open_Args* args, FT_Long face_index, FT_Face* aface) { return ORVANE_DEFERRED(freetype, FT_Open_Face)(library, args, face_index, aface); }
FT_Error (FT_Done_Face)(FT_Face face) { return ORVANE_DEFERRED(freetype, FT_Done_Face)(face); }
FT_UInt (FT_Get_Sfnt_Name_Count)(FT_Face face) { return ORVANE_DEFERRED(freetype, FT_Get_Sfnt_Name_Count)(face); }
FT_Error (FT_Get_Sfnt_Name)(FT_Face face, FT_UInt idx, FT_SfntName* aname) { return ORVANE_DEFERRED(freetype, FT_Get_Sfnt_Name)(face, idx, aname); }
}
