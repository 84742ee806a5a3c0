/*
 * Compiles a pattern once with ICU and runs it over UTF-8 text, reporting matches as byte offsets.
 * Both public searches go through run, which builds a fresh matcher from the shared compiled
 * pattern, sets the limits, searches and copies out the group positions. A bad pattern throws from
 * the constructor, while a failure during a search comes back as no match. A Match holds offsets
 * only, so group needs the same text again to produce characters.
 */
#include "Platform/Core/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <limits>

namespace orvane::platform {

struct Regex::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Closes a UText on every path out of a match.
struct UTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

}  // namespace

Regex::Regex(std::string_view pattern) : Regex(pattern, Options{}) {}

Regex::Regex(std::string_view pattern, Options options) : pattern_(pattern), options_(options) {
  // Checked before the size is narrowed to int32_t for ICU below.
  if (pattern.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    throw RegexError(RegexError::Kind::invalidPattern, "Regular expression is too long");
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  const uint32_t flags = options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, where, status));
  if (U_FAILURE(status) || !compiled)
    throw RegexError(RegexError::Kind::invalidPattern,
                     "Invalid regular expression \"" + pattern_ + "\": " + u_errorName(status));
  // Copies of a Regex share this one compiled pattern instead of compiling it again.
  compiled_ = std::make_shared<Compiled>(Compiled{std::move(compiled)});
}

std::optional<Regex::Match> Regex::fullMatch(std::string_view text) const { return run(text, true); }
std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const { return run(text, false); }

std::optional<Regex::Match> Regex::run(std::string_view text, bool whole) const {
  // UTF-8 is matched in place: native indices are byte offsets, and ill-formed
  // sequences read as U+FFFD.
  UErrorCode status = U_ZERO_ERROR;
  // The UText refers to the caller's bytes without copying them. It is declared before the matcher
  // so that it is destroyed after it, since the matcher reads through it.
  UTextPtr input(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
  if (U_FAILURE(status)) return std::nullopt;

  std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(status));
  if (U_FAILURE(status) || !matcher) return std::nullopt;
  matcher->reset(input.get());
  // The limits must be in place before the search starts. If ICU rejects one, the status check
  // below turns that into no match.
  matcher->setTimeLimit(options_.timeLimit, status);
  matcher->setStackLimit(options_.stackLimit, status);
  if (U_FAILURE(status)) return std::nullopt;

  const bool found = whole ? matcher->matches(status) : matcher->find(status);
  // A time-out, stack overflow or any other failure means "cannot be evaluated".
  if (U_FAILURE(status) || !found) return std::nullopt;

  Match match;
  const int32_t count = matcher->groupCount();
  match.groups.reserve(static_cast<std::size_t>(count) + 1);
  for (int32_t g = 0; g <= count; ++g) {
    const int64_t begin = matcher->start64(g, status);
    const int64_t end = matcher->end64(g, status);
    if (U_FAILURE(status)) return std::nullopt;
    // ICU gives -1 for a group that took no part. With "(a)|(b)" on "b", group 1 is stored as
    // absent and group 2 as {0, 1}; the absent entry keeps later groups at their own index.
    if (begin < 0 || end < begin || static_cast<uint64_t>(end) > text.size()) {
      match.groups.emplace_back(std::nullopt);
    } else {
      match.groups.emplace_back(Group{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
    }
  }
  return match;
}

std::optional<std::string_view> Regex::Match::group(std::string_view text, std::size_t index) const {
  if (index >= groups.size() || !groups[index]) return std::nullopt;
  const Group& g = *groups[index];
  // Keeps substr from throwing when the text passed is shorter than the one that was searched.
  if (g.end > text.size() || g.begin > g.end) return std::nullopt;
  return text.substr(g.begin, g.end - g.begin);
}

}  // namespace orvane::platform
