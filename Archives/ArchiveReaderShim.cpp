#include "Archives/ArchiveReaderShim_p.h"

#include <archive.h>
#include <archive_entry.h>
#include <libxml/xmlreader.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "Platform/Process/DeferredLibrary.hpp"

namespace {

constexpr std::size_t pathCapacity = 8192;
constexpr std::size_t blockSize = 65536;
constexpr const char* noReaderText = "Orvane could not initialize the archive reader.";
constexpr const char* interruptedText = "Reading the archive was interrupted.";

bool isFailure(int status) { return status < ARCHIVE_WARN; }

// Every format libarchive reads except mtree. mtree is a text manifest, and
// its bidder claims any short lines of plain text: with it a gzip-compressed
// note or CSV opens as an mtree spec instead of as one raw entry, and a text
// file named like an archive lists its lines as entries. Errors from formats
// this build of libarchive cannot support are ignored, as
// archive_read_support_format_all does.
void supportListingFormats(archive* handle) {
  archive_read_support_format_ar(handle);
  archive_read_support_format_cpio(handle);
  archive_read_support_format_empty(handle);
  archive_read_support_format_lha(handle);
  archive_read_support_format_tar(handle);
  archive_read_support_format_xar(handle);
  archive_read_support_format_warc(handle);
  archive_read_support_format_7zip(handle);
  archive_read_support_format_cab(handle);
  archive_read_support_format_rar(handle);
  archive_read_support_format_rar5(handle);
  archive_read_support_format_iso9660(handle);
  archive_read_support_format_zip(handle);
}

// libarchive is linked into the program with the libraries it reads almost
// every archive with. Two it needs only for rare inputs are loaded the first
// time libarchive calls them: libxml2 for the table of contents of a xar
// archive (it would bring ICU and the C++ runtime as shared libraries), and
// liblz4 for lz4 streams. libarchive is C: nothing may be thrown through
// it, so a library that cannot be loaded makes the call fail as the
// library's own failure would, and the reader's error then names what could
// not be loaded (noted per thread: a reader is used by one thread at a time).
thread_local std::string tUnloadable;

// The function `lookUp` finds, or null when it cannot be loaded.
template <class LookUp>
auto optionalFunction(LookUp lookUp) noexcept -> decltype(lookUp()) {
  try {
    return lookUp();
  } catch (const std::exception& error) {
    tUnloadable = error.what();
    return nullptr;
  }
}

constexpr orvane::platform::DeferredLibrary libxml2{"libxml2.so.2"}, liblz4{"liblz4.so.1"};

}  // namespace

extern "C" {
// liblz4's stable interface (its header is not needed to build).
int LZ4_decompress_safe(const char* source, char* destination, int compressedSize, int destinationCapacity);
int LZ4_decompress_safe_usingDict(const char* source, char* destination, int compressedSize, int destinationCapacity,
                                  const char* dictionaryStart, int dictionarySize);
}

// Each function is looked up until it is found; a failed lookup is tried
// again on the next call.
#define ORVANE_OPTIONAL(library, name) \
  const auto real = optionalFunction([] { return ORVANE_DEFERRED(library, name); });

extern "C" {
int LZ4_decompress_safe(const char* source, char* destination, int compressedSize, int destinationCapacity) {
  ORVANE_OPTIONAL(liblz4, LZ4_decompress_safe)
  return real ? real(source, destination, compressedSize, destinationCapacity) : -1;
}
int LZ4_decompress_safe_usingDict(const char* source, char* destination, int compressedSize, int destinationCapacity,
                                  const char* dictionaryStart, int dictionarySize) {
  ORVANE_OPTIONAL(liblz4, LZ4_decompress_safe_usingDict)
  return real ? real(source, destination, compressedSize, destinationCapacity, dictionaryStart, dictionarySize) : -1;
}
xmlTextReaderPtr xmlReaderForIO(xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void* ioctx,
                                const char* URL, const char* encoding, int options) {
  ORVANE_OPTIONAL(libxml2, xmlReaderForIO)
  return real ? real(ioread, ioclose, ioctx, URL, encoding, options) : nullptr;
}
void xmlTextReaderSetErrorHandler(xmlTextReaderPtr reader, xmlTextReaderErrorFunc handler, void* argument) {
  ORVANE_OPTIONAL(libxml2, xmlTextReaderSetErrorHandler)
  if (real) real(reader, handler, argument);
}
int xmlTextReaderRead(xmlTextReaderPtr reader) {
  ORVANE_OPTIONAL(libxml2, xmlTextReaderRead)
  return real ? real(reader) : -1;
}
int xmlTextReaderNodeType(xmlTextReaderPtr reader) {
  ORVANE_OPTIONAL(libxml2, xmlTextReaderNodeType)
  return real ? real(reader) : -1;
}
const xmlChar* xmlTextReaderConstLocalName(xmlTextReaderPtr reader) {
  ORVANE_OPTIONAL(libxml2, xmlTextReaderConstLocalName)
  return real ? real(reader) : nullptr;
}
const xmlChar* xmlTextReaderConstValue(xmlTextReaderPtr reader) {
  ORVANE_OPTIONAL(libxml2, xmlTextReaderConstValue)
  return real ? real(reader) : nullptr;
}
int xmlTextReaderIsEmptyElement(xmlTextReaderPtr reader) {
  ORVANE_OPTIONAL(libxml2, xmlTextReaderIsEmptyElement)
  return real ? real(reader) : -1;
}
int xmlTextReaderMoveToFirstAttribute(xmlTextReaderPtr reader) {
  ORVANE_OPTIONAL(libxml2, xmlTextReaderMoveToFirstAttribute)
  return real ? real(reader) : -1;
}
int xmlTextReaderMoveToNextAttribute(xmlTextReaderPtr reader) {
  ORVANE_OPTIONAL(libxml2, xmlTextReaderMoveToNextAttribute)
  return real ? real(reader) : -1;
}
void xmlFreeTextReader(xmlTextReaderPtr reader) {
  ORVANE_OPTIONAL(libxml2, xmlFreeTextReader)
  if (real) real(reader);
}
// libarchive calls this after every xar table of contents; without the
// library loaded there is nothing to clean up.
void xmlCleanupParser() {
  ORVANE_OPTIONAL(libxml2, xmlCleanupParser)
  if (real) real();
}
}  // extern "C"

#undef ORVANE_OPTIONAL

struct orvane_archive_reader {
  archive* handle;
  int32_t openStatus;
  char path[pathCapacity + 1];
  // What libarchive reads through: the caller's descriptor, in blocks, with
  // the caller's chance to stop before each block. The last block read stays
  // in memory, so a seek that lands inside it (a ZIP reader seeks to every
  // entry's local header) costs no read.
  int fd;
  orvane_archive_reader_interrupt interrupt;
  void* interruptContext;
  int64_t position;    // where libarchive reads next
  int64_t blockStart;  // file offset of block[0]
  int64_t blockLength;
  unsigned char block[blockSize];
};

namespace {

bool interrupted(archive* handle, orvane_archive_reader* reader) {
  if (reader->interrupt == nullptr || reader->interrupt(reader->interruptContext) == 0) return false;
  archive_set_error(handle, ECANCELED, "%s", interruptedText);
  return true;
}

la_ssize_t readBlock(archive* handle, void* data, const void** buffer) {
  auto* reader = static_cast<orvane_archive_reader*>(data);
  if (interrupted(handle, reader)) return -1;
  const int64_t blockEnd = reader->blockStart + reader->blockLength;
  if (reader->position < reader->blockStart || reader->position >= blockEnd) {
    ssize_t count;
    do {
      count = ::pread(reader->fd, reader->block, blockSize, static_cast<off_t>(reader->position));
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
      archive_set_error(handle, errno, "Error reading file");
      return -1;
    }
    reader->blockStart = reader->position;
    reader->blockLength = count;
  }
  const int64_t offset = reader->position - reader->blockStart;
  *buffer = reader->block + offset;
  reader->position = reader->blockStart + reader->blockLength;
  return static_cast<la_ssize_t>(reader->blockLength - offset);
}

// Skips whole blocks without reading them; libarchive reads the rest.
la_int64_t skipBlocks(archive* handle, void* data, la_int64_t request) {
  auto* reader = static_cast<orvane_archive_reader*>(data);
  if (interrupted(handle, reader)) return -1;
  const la_int64_t whole = request / static_cast<la_int64_t>(blockSize) * static_cast<la_int64_t>(blockSize);
  if (whole <= 0 || whole > INT64_MAX - reader->position) return 0;
  reader->position += whole;
  return whole;
}

la_int64_t seekTo(archive* handle, void* data, la_int64_t offset, int whence) {
  auto* reader = static_cast<orvane_archive_reader*>(data);
  if (interrupted(handle, reader)) return ARCHIVE_FATAL;
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = reader->position;
  } else if (whence == SEEK_END) {
    struct stat info {};
    if (::fstat(reader->fd, &info) != 0) {
      archive_set_error(handle, errno, "Error seeking in file");
      return ARCHIVE_FATAL;
    }
    base = info.st_size;
  }
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
    archive_set_error(handle, EINVAL, "Error seeking in file");
    return ARCHIVE_FATAL;
  }
  reader->position = base + offset;
  return reader->position;
}

}  // namespace

extern "C" {

orvane_archive_reader* orvane_archive_reader_open_fd(int32_t fd, int32_t include_raw) {
  return orvane_archive_reader_open_fd_interruptible(fd, include_raw, nullptr, nullptr);
}

orvane_archive_reader* orvane_archive_reader_open_fd_interruptible(int32_t fd, int32_t include_raw,
                                                                    orvane_archive_reader_interrupt interrupt,
                                                                    void* context) {
  tUnloadable.clear();
  // The reader is owned here until it is handed out.
  std::unique_ptr<orvane_archive_reader, decltype(&orvane_archive_reader_close)> owned(
      static_cast<orvane_archive_reader*>(std::calloc(1, sizeof(orvane_archive_reader))),
      &orvane_archive_reader_close);
  auto* reader = owned.get();
  if (reader == nullptr) return nullptr;
  reader->handle = archive_read_new();
  if (reader->handle == nullptr) return nullptr;
  reader->fd = fd;
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  reader->position = start > 0 ? start : 0;
  reader->interrupt = interrupt;
  reader->interruptContext = context;
  archive_read_support_filter_all(reader->handle);
  supportListingFormats(reader->handle);
  if (include_raw != 0) archive_read_support_format_raw(reader->handle);
  archive_read_set_callback_data(reader->handle, reader);
  archive_read_set_read_callback(reader->handle, readBlock);
  archive_read_set_skip_callback(reader->handle, skipBlocks);
  archive_read_set_seek_callback(reader->handle, seekTo);
  reader->openStatus = archive_read_open1(reader->handle);
  return owned.release();
}

int32_t orvane_archive_reader_open_status(const orvane_archive_reader* reader) {
  return reader == nullptr ? ARCHIVE_FATAL : reader->openStatus;
}

int32_t orvane_archive_reader_next(orvane_archive_reader* reader, const char** path, int64_t* size,
                                   int32_t* size_is_set, int32_t* is_directory, int64_t* mtime,
                                   int32_t* mtime_is_set, int32_t* is_encrypted) {
  if (reader == nullptr || reader->handle == nullptr || isFailure(reader->openStatus)) return ARCHIVE_FATAL;
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader->handle, &entry);
  if (entry == nullptr || status == ARCHIVE_EOF || isFailure(status)) return status;

  const char* name = archive_entry_pathname_utf8(entry);
  if (name == nullptr) name = archive_entry_pathname(entry);
  if (name == nullptr) name = "";
  const std::size_t length = strnlen(name, pathCapacity);
  std::memcpy(reader->path, name, length);
  reader->path[length] = '\0';
  reader->path[pathCapacity] = '\0';
  *path = reader->path;
  *size = archive_entry_size(entry);
  *size_is_set = archive_entry_size_is_set(entry) != 0 ? 1 : 0;
  *is_directory = archive_entry_filetype(entry) == AE_IFDIR ? 1 : 0;
  *mtime = archive_entry_mtime(entry);
  *mtime_is_set = archive_entry_mtime_is_set(entry) != 0 ? 1 : 0;
  *is_encrypted = archive_entry_is_encrypted(entry) == 1 ? 1 : 0;

  const int skipped = archive_read_data_skip(reader->handle);
  return isFailure(skipped) ? skipped : status;
}

int32_t orvane_archive_reader_has_encrypted_entries(orvane_archive_reader* reader) {
  // libarchive dereferences its format state here, which a failed open never
  // set up: asking then would crash instead of answering.
  if (reader == nullptr || reader->handle == nullptr || isFailure(reader->openStatus)) return -1;
  return archive_read_has_encrypted_entries(reader->handle);
}

int32_t orvane_archive_reader_uses_gzip_filter(orvane_archive_reader* reader) {
  if (reader == nullptr || reader->handle == nullptr) return 0;
  return archive_filter_code(reader->handle, 0) == ARCHIVE_FILTER_GZIP ? 1 : 0;
}

int32_t orvane_archive_reader_is_raw_format(orvane_archive_reader* reader) {
  if (reader == nullptr || reader->handle == nullptr) return 0;
  const char* name = archive_format_name(reader->handle);
  return name != nullptr && std::strncmp(name, "raw", 3) == 0 ? 1 : 0;
}

const char* orvane_archive_reader_error(orvane_archive_reader* reader) {
  if (reader == nullptr || reader->handle == nullptr) return noReaderText;
  if (!tUnloadable.empty()) return tUnloadable.c_str();
  const char* text = archive_error_string(reader->handle);
  return text == nullptr ? "" : text;
}

void orvane_archive_reader_close(orvane_archive_reader* reader) {
  if (reader == nullptr) return;
  if (reader->handle != nullptr) archive_read_free(reader->handle);
  std::free(reader);
}

}  // extern "C"
