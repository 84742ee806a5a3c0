#include "Platform/LargePages.hpp"

#include <sys/mman.h>
#include <sys/prctl.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace orvane::platform::memory {
namespace {

// Whether advised memory gets large pages here: the system's setting is
// "always" or "madvise", and this process has not been opted out.
bool largePagesGiven() {
  static const bool given = [] {
    if (::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1) return false;
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
  }();
  return given;
}

}  // namespace

void preferLargePages(void* begin, std::size_t bytes) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  if (bytes < kLargePage || start > UINTPTR_MAX - bytes) return;
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void prepareForFilling(void* mapping, std::size_t bytes) {
  if (largePagesGiven()) {
    preferLargePages(mapping, bytes);
    return;
  }
  // One call instead of a fault per page; kernels before 5.14 refuse it,
  // and the pages then fault in as they are touched.
  ::madvise(mapping, bytes, MADV_POPULATE_WRITE);
}

}  // namespace orvane::platform::memory
