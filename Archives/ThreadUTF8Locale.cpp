#include "Archives/ThreadUTF8Locale_p.hpp"

#include <clocale>
#include <initializer_list>
#include <locale.h>

namespace orvane {
namespace {

// Made once per process and never freed: every reader on every thread uses it.
locale_t utf8CharacterTypeLocale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return made;
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

}  // namespace

ThreadUTF8Locale::ThreadUTF8Locale() : previous_(nullptr) {
  if (locale_t locale = utf8CharacterTypeLocale()) previous_ = uselocale(locale);
}

ThreadUTF8Locale::~ThreadUTF8Locale() {
  if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace orvane
