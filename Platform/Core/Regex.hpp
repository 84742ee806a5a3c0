#pragma once
// Regular expressions with the platform's semantics: ICU's engine, matching
// per code point with Unicode character classes (\d, \s, \w), "." not
// matching a line break, case-sensitive unless asked otherwise.
//
// Every match is bounded by a work limit. A pattern that cannot be evaluated
// for a text (work or stack limit reached, or an engine failure) counts as no
// match, so a hostile line costs a bounded amount of time and never throws.
//
// A Regex is compiled once and may be shared read-only between threads; each
// call uses its own matcher.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Error.hpp"

namespace orvane::platform {

class RegexError : public Error {
 public:
  enum class Kind { invalidPattern };
  RegexError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

class Regex {
 public:
  struct Options {
    bool caseInsensitive = false;
    // Work allowed per match, in engine steps (roughly milliseconds).
    std::int32_t timeLimit = 1000;
    // Backtracking memory allowed per match, in bytes.
    std::int32_t stackLimit = 8 * 1024 * 1024;
  };

  // One capture group's place in the searched text, as UTF-8 byte offsets.
  struct Group {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  struct Match {
    // Index 0 is the whole match; a group that took no part is absent.
    std::vector<std::optional<Group>> groups;

    // The text of group `index` within `text` (the text that was searched),
    // or absent when the group took no part.
    std::optional<std::string_view> group(std::string_view text, std::size_t index) const;
  };

  // Throws RegexError(invalidPattern) when `pattern` is not a valid pattern.
  explicit Regex(std::string_view pattern);
  Regex(std::string_view pattern, Options options);

  // The whole text matches (an anchored full match).
  std::optional<Match> fullMatch(std::string_view text) const;
  // The first match anywhere in the text.
  std::optional<Match> firstMatch(std::string_view text) const;

  bool matchesWhole(std::string_view text) const { return fullMatch(text).has_value(); }
  bool contains(std::string_view text) const { return firstMatch(text).has_value(); }

  const std::string& pattern() const noexcept { return pattern_; }

 private:
  struct Compiled;
  std::optional<Match> run(std::string_view text, bool whole) const;

  std::string pattern_;
  Options options_;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace orvane::platform
