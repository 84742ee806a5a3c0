#pragma once
// One row of a share table, read in a single pass. It decides exactly what
// the share-line pattern "^(\S.*?)\s{2,}(Disk|Printer|Device|Pipe)\s*(.*)$"
// decides for a trimmed line, but in time linear in the line: the pattern's
// lazy name before a long run of white space backtracks quadratically, and a
// hostile server would otherwise cost the regular-expression work limit on
// every row it sends.
#include <optional>
#include <string_view>

namespace orvane::SMBShareListing::detail {

struct ShareLine {
  std::string_view name;     // the name group, untrimmed
  std::string_view kind;     // one of the four kind words
  std::string_view comment;  // the comment group, untrimmed
};

// By the single pass, and by the pattern itself, which tests hold it against.
std::optional<ShareLine> readShareLine(std::string_view trimmedLine);
std::optional<ShareLine> readShareLineByPattern(std::string_view trimmedLine);

}  // namespace orvane::SMBShareListing::detail
