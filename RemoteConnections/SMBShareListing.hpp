#pragma once
// The share table an SMB server lists ("Share  Type  Comments" and rows such
// as "Public  Disk  Shared files"), turned into shares. Reading is total:
// header, ruler and any other line without a kind word are skipped. A share
// whose name is not a single path component is left out, since callers
// build share URLs from these names.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/RawValue.hpp"

namespace orvane::SMBShareListing {

enum class Kind : std::uint8_t { disk, printer, device, pipe };

struct Share {
  std::string name;
  Kind kind = Kind::disk;
  std::string comment;  // empty when the row has none

  // Texts by canonical equivalence.
  bool operator==(const Share& other) const;
};

// In table order.
std::vector<Share> shares(std::string_view table);

// Disk shares not ending in "$" (the hidden administrative ones), in the
// order people see names listed.
std::vector<std::string> mountableShareNames(std::string_view table);

}  // namespace orvane::SMBShareListing

template <>
struct orvane::RawValueTable<orvane::SMBShareListing::Kind> {
  static constexpr std::array<std::string_view, 4> names{"Disk", "Printer", "Device", "Pipe"};
};
