/*
 * Compares names through one shared ICU collator and settles ties by bytes. The collator is built
 * on first use, and failure to build it reaches the caller as an exception.
 */
#include "Platform/Core/Collation.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <limits>
#include <memory>
#include <stdexcept>

namespace orvane::platform::collation {
namespace {

// Const use of a collator is thread-safe; one instance serves the process.
const icu::Collator& rootNumericCollator() {
  // Initialization of a local static is thread-safe; if it throws, the next call tries again.
  static const std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !c) throw std::runtime_error("ICU root collator unavailable");
    c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU numeric collation unavailable");
    return c;
  }();
  return *collator;
}

icu::StringPiece piece(std::string_view s) {
  // ICU takes 32-bit lengths, so only the first 2,147,483,647 bytes of a longer text are collated.
  return icu::StringPiece(s.data(), static_cast<int32_t>(std::min<std::size_t>(s.size(), std::numeric_limits<int32_t>::max())));
}

}  // namespace

std::strong_ordering localizedStandardCompare(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = rootNumericCollator().compareUTF8(piece(a), piece(b), status);
  // A failed comparison is treated like a tie and also falls through to byte order.
  if (U_SUCCESS(status) && result != UCOL_EQUAL)
    return result == UCOL_LESS ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace orvane::platform::collation
