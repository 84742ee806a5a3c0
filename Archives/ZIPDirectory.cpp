#include "Archives/ZIPDirectory_p.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "Archives/ArchiveServiceError.hpp"
#include "OrvaneActionKit/ZIPRecords.hpp"
#include "Platform/Core/SaturatingArithmetic.hpp"
#include "Platform/Files/FileDescriptor.hpp"

namespace orvane::zipdirectory {
namespace {

using platform::FileDescriptor;
using platform::FileError;

using namespace zip;  // the records' signatures and fixed sizes

constexpr std::size_t locatorSize = 20;
constexpr std::size_t zip64EndSize = 56;
constexpr std::size_t longestComment = 0xFFFF;

constexpr std::uint16_t encryptedFlag = 1 << 0;
constexpr std::uint16_t descriptorFlag = 1 << 3;
constexpr std::uint16_t strongEncryptionFlag = 1 << 6;
constexpr std::uint16_t maskedHeadersFlag = 1 << 13;

constexpr std::uint16_t zip64ExtraID = 0x0001;
constexpr std::uint16_t unicodePathExtraID = 0x7075;
constexpr std::uint16_t unicodeCommentExtraID = 0x6375;

constexpr std::uint16_t saturated16 = 0xFFFF;
constexpr std::uint32_t saturated32 = 0xFFFFFFFF;

constexpr std::uint64_t maximumDirectoryBytes = 64 << 20;
// The most the tool's listing of one entry takes besides its name, its
// comment and what it shows of the extra fields: seventeen labelled lines,
// each value at its widest (sizes and offsets of 20 digits, three times of
// 28 characters, the attributes, the method and the host).
constexpr std::int64_t listingBytesPerEntry = 554;
// What the listing may give an extra field beyond twice its bytes: its name
// ("StrongCrypto" for four bytes of an empty field) and a mark of a field it
// could not read.
constexpr std::int64_t listingBytesPerExtraField = 16;
// How often a long walk looks at its stop token.
constexpr std::int64_t entriesBetweenStopChecks = 1024;

// Thrown where the file is not plainly a ZIP whose listing this reproduces.
struct NotPlain {};

void require(bool plain) {
  if (!plain) throw NotPlain{};
}

std::uint16_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}
std::uint32_t le32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(le16(bytes, at)) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}
std::uint64_t le64(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint64_t>(le32(bytes, at)) | static_cast<std::uint64_t>(le32(bytes, at + 4)) << 32;
}

std::uint64_t checkedSum(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  require(!__builtin_add_overflow(a, b, &sum));
  return sum;
}

// Byte ranges of the file served through one buffer, so that headers lying
// close together cost one read between them. The buffer is no larger than
// the reads need (`capacity` at most), made on the first read and filled
// only by reads: every fresh page is a fault, and faults are dear.
class Window {
 public:
  Window(const FileDescriptor& file, std::uint64_t fileSize, std::size_t capacity)
      : file_(file), fileSize_(fileSize), capacity_(capacity) {}

  // The `count` bytes at `offset`, valid until the next call; NotPlain past
  // the end of the file.
  std::string_view at(std::uint64_t offset, std::size_t count) {
    require(offset <= fileSize_ && count <= fileSize_ - offset);
    if (offset < start_ || offset + count > start_ + filled_) {
      if (count > size_) {
        size_ = std::max(count, capacity_);
        buffer_ = std::make_unique_for_overwrite<char[]>(size_);
      }
      start_ = offset;
      filled_ = file_.readAt(offset, buffer_.get(),
                             static_cast<std::size_t>(std::min<std::uint64_t>(size_, fileSize_ - offset)));
      require(filled_ >= count);
    }
    return std::string_view(buffer_.get() + (offset - start_), count);
  }

 private:
  const FileDescriptor& file_;
  std::uint64_t fileSize_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

// A name or comment the tool lists as it stands: no control character
// (it turns a line feed into "_" but passes a carriage return or backspace,
// which end a line of its listing).
bool listsVerbatim(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The bytes the tool's listing takes for `text`: a byte of ASCII as it is,
// any other byte at most as three (a character of the code page in UTF-8, or
// a replacement character).
std::int64_t listedBytes(std::string_view text) {
  const auto wide = std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return static_cast<std::int64_t>(text.size()) + 2 * static_cast<std::int64_t>(wide);
}

// The 64-bit values of a header's Zip64 extra field, in their order, or none.
struct ExtraFields {
  std::vector<std::uint64_t> zip64;
  bool hasZip64 = false;
  std::int64_t count = 0;
};

// The most the listing shows of extra fields of `size` bytes.
std::int64_t listedBytes(std::size_t size, const ExtraFields& fields) {
  return 2 * static_cast<std::int64_t>(size) + listingBytesPerExtraField * fields.count;
}

// Reads the extra fields' frame; NotPlain when it does not add up or holds a
// field that gives the tool another name or comment to list.
ExtraFields readExtraFields(std::string_view extra) {
  ExtraFields fields;
  while (!extra.empty()) {
    require(extra.size() >= 4);
    const std::uint16_t id = le16(extra, 0);
    const std::uint16_t size = le16(extra, 2);
    require(extra.size() - 4 >= size);
    require(id != unicodePathExtraID && id != unicodeCommentExtraID);
    if (id == zip64ExtraID) {
      // Sizes and an offset only: a disk number would be another volume's.
      require(!fields.hasZip64 && size % 8 == 0);
      fields.hasZip64 = true;
      for (std::size_t at = 0; at < size; at += 8) fields.zip64.push_back(le64(extra, 4 + at));
    }
    extra.remove_prefix(4 + std::size_t{size});
    ++fields.count;
  }
  return fields;
}

// The 64-bit values of `fields` (uncompressed size, compressed size, offset,
// in that order) in place of the saturated ones. Readers differ on which value
// stands for which field when a saturated field follows one that is not, or
// when the extra field holds more values than fields are saturated; such a
// header is not plain.
template <std::size_t count>
std::array<std::uint64_t, count> resolvedZip64(const std::array<std::uint32_t, count>& fields, const ExtraFields& extra) {
  std::array<std::uint64_t, count> values{};
  std::size_t saturated = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (fields[i] != saturated32) {
      values[i] = fields[i];
      continue;
    }
    require(saturated == i && saturated < extra.zip64.size());
    values[i] = extra.zip64[saturated++];
  }
  require(saturated == extra.zip64.size());
  return values;
}

struct DirectoryExtent {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
  std::uint64_t end = 0;  // where the records after the directory begin
};

// The directory's place and size from the end record (and its Zip64 form),
// which must close the file exactly.
DirectoryExtent findDirectory(const FileDescriptor& file, std::uint64_t fileSize) {
  require(fileSize >= endSize);
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, endSize + longestComment));
  const std::unique_ptr<char[]> tailBytes = std::make_unique_for_overwrite<char[]>(tailSize);
  require(file.readAt(fileSize - tailSize, tailBytes.get(), tailSize) == tailSize);
  const std::string_view tail(tailBytes.get(), tailSize);
  // The one end record of the tail, whose comment reaches the end exactly. A
  // second one (a comment holding an end record, an archive after another)
  // makes two readings possible, and which one the tool takes is its own.
  const std::string_view signature("PK\x05\x06", 4);
  const std::size_t at = tail.rfind(signature, tailSize - endSize);
  require(at != std::string::npos && tail.find(signature) == at && tail.find(signature, at + 1) == std::string::npos);
  const std::uint64_t endOffset = fileSize - tailSize + at;
  require(endOffset + endSize + le16(tail, at + 20) == fileSize);
  require(le16(tail, at + 4) == 0 && le16(tail, at + 6) == 0);
  const std::uint16_t entriesHere = le16(tail, at + 8);
  const std::uint16_t entries = le16(tail, at + 10);
  const std::uint32_t size = le32(tail, at + 12);
  const std::uint32_t offset = le32(tail, at + 16);
  require(entriesHere == entries);

  Window window(file, fileSize, zip64EndSize);
  const bool located = endOffset >= locatorSize && le32(window.at(endOffset - locatorSize, 4), 0) == zip64LocatorSignature;
  if (!located) {
    require(entries != saturated16 && size != saturated32 && offset != saturated32);
    return {offset, size, entries, endOffset};
  }
  const std::string locator(window.at(endOffset - locatorSize, locatorSize));
  require(le32(locator, 4) == 0 && le32(locator, 16) == 1);
  const std::uint64_t zip64EndOffset = le64(locator, 8);
  const std::string_view record = window.at(zip64EndOffset, zip64EndSize);
  require(le32(record, 0) == zip64EndSignature);
  // Version 1 of the record, without an extensible data sector.
  require(le64(record, 4) == zip64EndSize - 12 && zip64EndOffset + zip64EndSize == endOffset - locatorSize);
  require(le32(record, 16) == 0 && le32(record, 20) == 0 && le64(record, 24) == le64(record, 32));
  const DirectoryExtent extent{le64(record, 48), le64(record, 40), le64(record, 32), zip64EndOffset};
  // What the end record states, it states alike.
  require(entries == saturated16 || entries == extent.entries);
  require(size == saturated32 || size == extent.size);
  require(offset == saturated32 || offset == extent.offset);
  return extent;
}

// The data descriptor after an entry's data: its length, when exactly one of
// its four forms (with or without its signature, sizes of 4 or 8 bytes)
// repeats the directory's facts.
std::uint64_t descriptorLength(Window& local, std::uint64_t at, std::uint64_t fileSize, std::uint32_t crc,
                               std::uint64_t compressed, std::uint64_t uncompressed) {
  const std::string_view bytes = local.at(at, static_cast<std::size_t>(std::min<std::uint64_t>(24, fileSize - at)));
  std::uint64_t found = 0;
  int matches = 0;
  for (const bool withSignature : {false, true}) {
    const std::size_t head = withSignature ? 4 : 0;
    if (withSignature && (bytes.size() < 4 || le32(bytes, 0) != descriptorSignature)) continue;
    for (const std::size_t width : {std::size_t{4}, std::size_t{8}}) {
      const std::size_t length = head + 4 + 2 * width;
      if (bytes.size() < length || le32(bytes, head) != crc) continue;
      const std::uint64_t c = width == 4 ? le32(bytes, head + 4) : le64(bytes, head + 4);
      const std::uint64_t u = width == 4 ? le32(bytes, head + 8) : le64(bytes, head + 12);
      if (c == compressed && u == uncompressed) {
        found = length;
        ++matches;
      }
    }
  }
  require(matches == 1);
  return found;
}

ArchiveInspection readListing(const FileDescriptor& file, std::int64_t maximumListingBytes, std::stop_token stop) {
  const std::uint64_t fileSize = file.size();
  const DirectoryExtent directory = findDirectory(file, fileSize);
  require(directory.size <= maximumDirectoryBytes);
  require(checkedSum(directory.offset, directory.size) == directory.end);
  require(directory.entries <= static_cast<std::uint64_t>(maximumListingBytes / listingBytesPerEntry));

  // Headers of the directory in one window; local headers in another, wide
  // enough to take several small entries at once.
  Window records(file, fileSize, static_cast<std::size_t>(std::min<std::uint64_t>(directory.size, 256 * 1024)));
  Window local(file, fileSize, static_cast<std::size_t>(std::min<std::uint64_t>(directory.offset, 64 * 1024)));
  ArchiveInspection facts;
  std::int64_t listingBytes = 0;
  std::uint64_t record = directory.offset;
  std::uint64_t nextLocal = 0;
  for (std::uint64_t entry = 0; entry < directory.entries; ++entry) {
    if (entry % entriesBetweenStopChecks == 0 && stop.stop_requested()) throw ArchiveServiceError::cancelled();
    const std::string_view head = records.at(record, directoryHeaderSize);
    require(le32(head, 0) == directoryHeaderSignature);
    const std::uint16_t flags = le16(head, 8);
    const std::uint16_t method = le16(head, 10);
    const std::uint32_t crc = le32(head, 16);
    const std::uint32_t compressed32 = le32(head, 20);
    const std::uint32_t uncompressed32 = le32(head, 24);
    const std::size_t nameSize = le16(head, 28);
    const std::size_t extraSize = le16(head, 30);
    const std::size_t commentSize = le16(head, 32);
    const std::uint16_t disk = le16(head, 34);
    const std::uint32_t offset32 = le32(head, 42);
    const std::size_t recordSize = directoryHeaderSize + nameSize + extraSize + commentSize;
    const std::string_view whole = records.at(record, recordSize);
    record += recordSize;
    require(record <= directory.end);

    require((flags & (strongEncryptionFlag | maskedHeadersFlag)) == 0);
    const std::string_view name = whole.substr(directoryHeaderSize, nameSize);
    const std::string_view comment = whole.substr(directoryHeaderSize + nameSize + extraSize, commentSize);
    require(listsVerbatim(name) && listsVerbatim(comment));
    const ExtraFields extra = readExtraFields(whole.substr(directoryHeaderSize + nameSize, extraSize));
    const auto [uncompressed, compressed, offset] =
        resolvedZip64<3>({uncompressed32, compressed32, offset32}, extra);
    require(disk == 0);
    // The tally takes a size only when it fits a signed 64-bit number.
    require(uncompressed <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    require(offset == nextLocal);
    listingBytes += listingBytesPerEntry + listedBytes(name) + listedBytes(comment) + listedBytes(extraSize, extra);

    const std::string_view localHead = local.at(offset, localHeaderSize);
    require(le32(localHead, 0) == localHeaderSignature);
    require(le16(localHead, 6) == flags && le16(localHead, 8) == method);
    const std::uint32_t localCRC = le32(localHead, 14);
    const std::uint32_t localCompressed32 = le32(localHead, 18);
    const std::uint32_t localUncompressed32 = le32(localHead, 22);
    require(le16(localHead, 26) == nameSize);
    const std::size_t localExtraSize = le16(localHead, 28);
    const std::string_view localWhole = local.at(offset, localHeaderSize + nameSize + localExtraSize);
    require(localWhole.substr(localHeaderSize, nameSize) == name);
    const ExtraFields localExtra = readExtraFields(localWhole.substr(localHeaderSize + nameSize, localExtraSize));
    listingBytes += listedBytes(localExtraSize, localExtra);
    require(listingBytes <= maximumListingBytes);
    // A local Zip64 field holds both sizes or none.
    require((localUncompressed32 == saturated32) == (localCompressed32 == saturated32));
    const auto [localUncompressed, localCompressed] =
        resolvedZip64<2>({localUncompressed32, localCompressed32}, localExtra);

    const std::uint64_t dataEnd = checkedSum(checkedSum(offset, localHeaderSize + nameSize + localExtraSize), compressed);
    require(dataEnd <= directory.offset);
    if (flags & descriptorFlag) {
      // The sizes follow the data; the local header may leave them out.
      require(localCRC == 0 || localCRC == crc);
      require(localCompressed == 0 || localCompressed == compressed);
      require(localUncompressed == 0 || localUncompressed == uncompressed);
      nextLocal = checkedSum(dataEnd, descriptorLength(local, dataEnd, fileSize, crc, compressed, uncompressed));
    } else {
      require(localCRC == crc && localCompressed == compressed && localUncompressed == uncompressed);
      nextLocal = dataEnd;
    }

    ++facts.entryCount;
    facts.totalUncompressedBytes = platform::saturatingAdd(facts.totalUncompressedBytes,
                                                            static_cast<std::int64_t>(uncompressed));
    if (flags & encryptedFlag) facts.needsPassword = true;
  }
  require(record == directory.end && nextLocal == directory.offset);
  return facts;
}

}  // namespace

namespace {

template <class Open>
std::optional<ArchiveInspection> inspectOpened(const Open& open, std::int64_t maximumListingBytes,
                                               std::stop_token stop) {
  try {
    const FileDescriptor file = open();
    return readListing(file, maximumListingBytes, stop);
  } catch (const NotPlain&) {
  } catch (const FileError&) {
  }
  return std::nullopt;
}

}  // namespace

std::optional<ArchiveInspection> inspect(const std::string& path, std::int64_t maximumListingBytes,
                                         std::stop_token stop) {
  return inspectOpened([&] { return FileDescriptor::openRegularFile(path); }, maximumListingBytes, stop);
}

std::optional<ArchiveInspection> inspect(int folder, const std::string& relative, std::int64_t maximumListingBytes,
                                         std::stop_token stop) {
  return inspectOpened([&] { return FileDescriptor::openRegularFileBeneath(folder, relative); }, maximumListingBytes,
                       stop);
}

}  // namespace orvane::zipdirectory
