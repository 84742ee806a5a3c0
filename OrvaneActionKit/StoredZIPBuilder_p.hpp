#pragma once
// Packs named byte strings into a ZIP archive whose entries are all stored
// uncompressed, with zero time stamps, so the same input always gives the same
// bytes. Names are flagged as UTF-8. No ZIP64: an input that a 16- or 32-bit
// field cannot describe is refused with an Error before anything is written,
// never truncated. Private to the kit: it packs the blank Office documents.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::StoredZIPBuilder {

// (name, data) in archive order.
using NamedData = std::pair<std::string_view, std::string_view>;

std::string archive(std::span<const NamedData> entries);

// The ZIP CRC-32 (reflected polynomial 0xEDB88320); 0 for empty data.
std::uint32_t checksum(std::string_view data);

}  // namespace orvane::StoredZIPBuilder
