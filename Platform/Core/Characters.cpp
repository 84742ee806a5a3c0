/*
 * Finds character boundaries in UTF-8 with ICU's root-locale break iterator, falling back to
 * single scalars when ICU cannot provide one.
 */
#include "Platform/Core/Characters.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

#include "Platform/Core/UnicodeScalars.hpp"

namespace orvane::platform::text {

std::vector<std::size_t> characterEnds(std::string_view utf8) {
  std::vector<std::size_t> ends;
  if (utf8.empty()) return ends;
  UErrorCode status = U_ZERO_ERROR;
  // The UText reads the caller's bytes in place, so boundaries come out as byte offsets and need
  // no conversion.
  UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !iterator) {
    utext_close(text);
    // Without ICU's rules every scalar stands alone; never fails a caller.
    for (std::size_t i = 0; i < utf8.size();) {
      nextScalar(utf8, i);
      ends.push_back(i);
    }
    return ends;
  }
  iterator->setText(text, status);
  // Iteration starts after offset 0, which is never recorded: "e", a two-byte accent and "a" give
  // 3 and 4.
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next())
    ends.push_back(static_cast<std::size_t>(end));
  utext_close(text);
  // Keeps the promise that the last end is the text's size.
  if (ends.empty() || ends.back() != utf8.size()) ends.push_back(utf8.size());
  return ends;
}

}  // namespace orvane::platform::text
