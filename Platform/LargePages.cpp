#include "Platform/LargePages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace orvane::platform::memory {

void preferLargePages(void* begin, std::size_t bytes) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  if (bytes < kLargePage || start > UINTPTR_MAX - bytes) return;
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace orvane::platform::memory
