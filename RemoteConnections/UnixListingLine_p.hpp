#pragma once
// A quick reader of Unix long-listing lines that decides what the Unix line
// pattern would decide, without the regular-expression engine, for the lines
// it can be sure about: ASCII up to the name, fields apart by spaces and
// tabs, no control character but the tab, no line separator in the name.
// Anything else it calls unsure, and the pattern decides.
#include <optional>
#include <string_view>

#include "RemoteConnections/RemoteDirectoryListing.hpp"

namespace orvane::RemoteDirectoryListing::detail {

struct UnixLineReading {
  enum class Verdict { match, noMatch, unsure };
  Verdict verdict = Verdict::unsure;
  char type = 0;          // '-', 'd' or 'l' for a match
  std::string_view name;  // the name group, untrimmed, for a match
};

UnixLineReading readUnixLine(std::string_view line);

// The entry of one trimmed line: by the quick reader where it is sure, else
// by the patterns; and by the patterns alone, which tests hold it against.
std::optional<Entry> entry(std::string_view line);
std::optional<Entry> entryByPatterns(std::string_view line);

}  // namespace orvane::RemoteDirectoryListing::detail
