#pragma once
// The fixed parts of a ZIP file's records as the format lays them down (all
// numbers little-endian): one place for the archives the product writes and
// for those it reads.
#include <cstddef>
#include <cstdint>

namespace orvane::zip {

inline constexpr std::uint32_t localHeaderSignature = 0x04034B50;
inline constexpr std::uint32_t directoryHeaderSignature = 0x02014B50;
inline constexpr std::uint32_t endSignature = 0x06054B50;
inline constexpr std::uint32_t zip64EndSignature = 0x06064B50;
inline constexpr std::uint32_t zip64LocatorSignature = 0x07064B50;
inline constexpr std::uint32_t descriptorSignature = 0x08074B50;

// Each record's size before its variable parts (name, extra field, comment).
inline constexpr std::size_t localHeaderSize = 30;
inline constexpr std::size_t directoryHeaderSize = 46;
inline constexpr std::size_t endSize = 22;

}  // namespace orvane::zip
