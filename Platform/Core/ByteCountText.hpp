#pragma once
// Numbers as the pages show them to an English-speaking user: byte counts in
// the file style (decimal multiples of 1,000: "1 byte", "12 KB", "1.2 MB",
// "3.46 GB", "Zero KB") and integers with digit grouping ("5,000").
#include <cstdint>
#include <string>

namespace orvane::platform::bytecount {

std::string fileStyle(std::int64_t bytes);
std::string groupedInteger(std::int64_t value);

}  // namespace orvane::platform::bytecount
