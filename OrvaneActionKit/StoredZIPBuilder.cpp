/*
 * Writes a ZIP archive front to back into one string. For each entry, archive notes the current
 * length as the entry's offset, then appends the local header, name and data; a second loop writes
 * the central directory from those notes, and the end record closes it. checkLimits has to run
 * first, because the later casts to 16 and 32 bits rely on its bounds.
 */
#include "OrvaneActionKit/StoredZIPBuilder_p.hpp"

#include <limits>
#include <vector>

#include "OrvaneActionKit/ZIPRecords.hpp"
#include "Platform/Core/Error.hpp"

namespace orvane::StoredZIPBuilder {
namespace {

constexpr std::uint16_t version = 20;
constexpr std::uint16_t utf8NameFlag = 0x0800;
constexpr std::uint16_t storedMethod = 0;

constexpr std::size_t maxEntries = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t maxNameLength = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t max32 = std::numeric_limits<std::uint32_t>::max();

// What the second loop needs to repeat an entry in the central directory. Name and data are views
// into the caller's bytes, which must stay alive until archive returns.
struct Entry {
  std::string_view name;  // UTF-8 already: a std::string_view holds the bytes as given
  std::string_view data;
  std::uint32_t checksum;
  std::uint32_t offset;
};

void append16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void append32(std::string& out, std::uint32_t value) {
  // Lowest byte first: 0x04034B50 comes out as 50 4B 03 04, the "PK" that opens a local header.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The fields the local and the central header share, from "version needed"
// to "extra-field length".
void appendCommonFields(const Entry& entry, std::string& out) {
  append16(out, version);
  append16(out, utf8NameFlag);
  append16(out, storedMethod);
  append16(out, 0);  // last-modified time
  append16(out, 0);  // last-modified date
  append32(out, entry.checksum);
  append32(out, static_cast<std::uint32_t>(entry.data.size()));  // compressed size
  append32(out, static_cast<std::uint32_t>(entry.data.size()));  // uncompressed size
  append16(out, static_cast<std::uint16_t>(entry.name.size()));
  append16(out, 0);  // extra-field length
}

void appendLocalFileHeader(const Entry& entry, std::string& out) {
  append32(out, zip::localHeaderSignature);
  appendCommonFields(entry, out);
}

void appendCentralDirectoryHeader(const Entry& entry, std::string& out) {
  append32(out, zip::directoryHeaderSignature);
  append16(out, version);  // made by
  appendCommonFields(entry, out);
  append16(out, 0);  // file-comment length
  append16(out, 0);  // disk number start
  append16(out, 0);  // internal attributes
  append32(out, 0);  // external attributes
  append32(out, entry.offset);
}

[[noreturn]] void refuse(const std::string& what) { throw Error("cannot write a ZIP archive: " + what); }

// Checks every field width before the first byte is written.
void checkLimits(std::span<const NamedData> entries) {
  if (entries.size() > maxEntries) refuse("more than 65,535 entries");
  std::uint64_t end = 0;
  std::uint64_t directorySize = 0;
  for (const auto& [name, data] : entries) {
    if (name.size() > maxNameLength) refuse("an entry name longer than 65,535 bytes");
    if (data.size() > max32) refuse("an entry larger than 4,294,967,295 bytes");
    // `end` is still this entry's start here, the value its 32-bit offset field must hold.
    if (end > max32) refuse("an entry starts beyond 4 GiB");
    end += zip::localHeaderSize + name.size() + data.size();
    directorySize += zip::directoryHeaderSize + name.size();
  }
  // After the loop `end` is where the central directory starts, so this also covers the last
  // entry's data, which no later start check sees.
  if (end > max32 || directorySize > max32) refuse("the archive is larger than 4 GiB");
}

}  // namespace

std::uint32_t checksum(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : data) {
    // Without the cast a signed char such as 0xFF would be sign-extended and flip the upper 24
    // bits of `crc` too.
    crc ^= static_cast<unsigned char>(c);
    // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string archive(std::span<const NamedData> entries) {
  checkLimits(entries);
  std::string out;
  std::vector<Entry> kept;
  kept.reserve(entries.size());
  for (const auto& [name, data] : entries) {
    // The size must be read before the header is appended. After a first entry with a 5-byte name
    // and no data, the second starts at 30 + 5 = 35.
    const Entry entry{name, data, checksum(data), static_cast<std::uint32_t>(out.size())};
    appendLocalFileHeader(entry, out);
    out += name;
    out += data;
    kept.push_back(entry);
  }
  const auto directoryStart = static_cast<std::uint32_t>(out.size());
  for (const auto& entry : kept) {
    appendCentralDirectoryHeader(entry, out);
    out += entry.name;
  }
  // Measured before the end signature is appended, since the end record is not part of the
  // directory.
  const auto directorySize = static_cast<std::uint32_t>(out.size() - directoryStart);
  append32(out, zip::endSignature);
  append16(out, 0);  // this disk
  append16(out, 0);  // disk where the central directory starts
  // Entries on this disk, then entries in total; the two agree because the archive is a single
  // disk.
  append16(out, static_cast<std::uint16_t>(kept.size()));
  append16(out, static_cast<std::uint16_t>(kept.size()));
  append32(out, directorySize);
  append32(out, directoryStart);
  append16(out, 0);  // comment length
  return out;
}

}  // namespace orvane::StoredZIPBuilder
