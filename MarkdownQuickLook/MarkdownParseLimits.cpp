#include "MarkdownQuickLook/MarkdownParseLimits_p.hpp"

#include <algorithm>
#include <cctype>

namespace orvane {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// A thematic break: three or more of one of "*", "-", "_", and spaces.
bool isThematicBreak(std::string_view rest) {
  char mark = 0;
  std::size_t count = 0;
  for (char c : rest) {
    if (isSpace(c) || c == '\r') continue;
    if (c != '*' && c != '-' && c != '_') return false;
    if (mark != 0 && c != mark) return false;
    mark = c;
    ++count;
  }
  return count >= 3;
}

// Skips the container markers at the start of a line and weighs them: a
// block quote one, a list item three.
std::uint64_t containerPrefix(std::string_view line, std::size_t& position, bool& opensItem) {
  std::uint64_t weight = 0;
  opensItem = false;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && isSpace(line[i])) ++i;
    if (i >= line.size()) break;
    char c = line[i];
    if (c == '>') {
      ++i;
      weight += 1;
      continue;
    }
    if ((c == '-' || c == '*' || c == '+') && i + 1 < line.size() && isSpace(line[i + 1])) {
      if (isThematicBreak(line.substr(i))) break;
      i += 2;
      weight += 3;
      opensItem = true;
      continue;
    }
    std::size_t digits = 0;
    while (i + digits < line.size() && digits < 10 && line[i + digits] >= '0' && line[i + digits] <= '9') ++digits;
    if (digits > 0 && digits <= 9 && i + digits + 1 < line.size() &&
        (line[i + digits] == '.' || line[i + digits] == ')') && isSpace(line[i + digits + 1])) {
      i += digits + 2;
      weight += 3;
      opensItem = true;
      continue;
    }
    break;
  }
  position = i;
  return weight;
}

// Whether a quote at `i` may open a pair: not after a letter or digit.
bool mayOpen(std::string_view rest, std::size_t i) {
  if (i + 1 >= rest.size() || isSpace(rest[i + 1])) return false;
  if (i == 0) return true;
  unsigned char before = static_cast<unsigned char>(rest[i - 1]);
  return !(std::isalnum(before) || before >= 0x80);
}

// A fence opening or closing line: three or more backticks or tildes.
std::size_t fenceLength(std::string_view rest, char& fenceChar) {
  if (rest.empty() || (rest[0] != '`' && rest[0] != '~')) return 0;
  std::size_t n = 0;
  while (n < rest.size() && rest[n] == rest[0]) ++n;
  if (n < 3) return 0;
  fenceChar = rest[0];
  return n;
}

// A table delimiter row: pipes, dashes, colons and spaces, with a pipe and a dash.
bool isDelimiterRow(std::string_view rest) {
  bool pipe = false, dash = false;
  for (char c : rest) {
    if (c == '|') pipe = true;
    else if (c == '-') dash = true;
    else if (c != ':' && !isSpace(c) && c != '\r') return false;
  }
  return pipe && dash;
}

std::uint64_t unescapedPipes(std::string_view line) {
  std::uint64_t pipes = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') ++i;
    else if (line[i] == '|') ++pipes;
  }
  return pipes;
}

// Cells on a table line: the pipes separate them, an outer pipe opens or closes none.
std::uint64_t cellCount(std::string_view rest, std::uint64_t pipes) {
  while (!rest.empty() && (isSpace(rest.back()) || rest.back() == '\r')) rest.remove_suffix(1);
  std::uint64_t cells = pipes + 1;
  if (rest.starts_with('|')) --cells;
  if (rest.size() > 1 && rest.ends_with('|') && !rest.ends_with("\\|")) --cells;
  return std::max<std::uint64_t>(cells, 1);
}

}  // namespace

bool MarkdownParseLimits::admits(std::string_view source) const {
  if (source.size() > maximumBytes) return false;
  std::uint64_t nestingWork = 0, bracketWork = 0, quoteWork = 0, tableRowWork = 0, tableCells = 0;
  std::uint64_t imageOpeners = 0, closers = 0, quoteOpeners = 0, quotes = 0;  // in the current paragraph
  std::uint64_t paragraphNesting = 0;      // weight of the containers around the open paragraph
  std::uint64_t tableColumns = 0;          // of the current table, 0 outside one
  char fenceChar = 0;
  std::size_t openFence = 0;
  std::string_view previous;

  auto endParagraph = [&] {
    bracketWork += imageOpeners * closers;
    quoteWork += quoteOpeners * quotes;
    imageOpeners = closers = quoteOpeners = quotes = 0;
    paragraphNesting = 0;
  };

  std::size_t begin = 0;
  while (begin <= source.size()) {
    std::size_t end = source.find('\n', begin);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(begin, end - begin);
    begin = end + 1;

    std::size_t position = 0;
    bool opensItem = false;
    const std::uint64_t nesting = containerPrefix(line, position, opensItem);
    std::string_view rest = line.substr(position);

    bool blank = std::all_of(rest.begin(), rest.end(), [](char ch) { return isSpace(ch) || ch == '\r'; });
    char c = 0;
    std::size_t fence = fenceLength(rest, c);
    if (openFence > 0) {
      nestingWork += nesting;
      if (fence >= openFence && c == fenceChar) openFence = 0;
    } else if (fence > 0) {
      endParagraph();
      nestingWork += nesting;
      openFence = fence;
      fenceChar = c;
      tableColumns = 0;
    } else {
      if (blank) {
        endParagraph();
        nestingWork += nesting;
        tableColumns = 0;
      } else {
        // A list item starts its own paragraph; a quote marker continues one.
        if (opensItem) endParagraph();
        paragraphNesting = std::max(paragraphNesting, nesting);
        nestingWork += paragraphNesting;
        std::uint64_t pipes = unescapedPipes(rest);
        if (tableColumns == 0 && !previous.empty() && isDelimiterRow(rest)) {
          tableColumns = cellCount(rest, pipes);
          std::uint64_t headPipes = unescapedPipes(previous);
          tableRowWork += headPipes * headPipes;
          tableCells += 2 * tableColumns;
        } else if (tableColumns > 0) {
          tableCells += tableColumns;
        }
        if (tableColumns > 0) tableRowWork += pipes * pipes;
        for (std::size_t i = 0; i < rest.size(); ++i) {
          switch (rest[i]) {
            case '!':
              if (i + 1 < rest.size() && rest[i + 1] == '[') ++imageOpeners;
              break;
            case ']': ++closers; break;
            case '"': case '\'':
              ++quotes;
              if (mayOpen(rest, i)) ++quoteOpeners;
              break;
            default: break;
          }
        }
      }
    }
    if (nestingWork > maximumNestingWork || tableRowWork > maximumTableRowWork || tableCells > maximumTableCells ||
        bracketWork > maximumBracketWork || quoteWork > maximumQuoteWork)
      return false;
    previous = openFence > 0 || blank ? std::string_view() : rest;
    if (end == source.size()) break;
  }
  endParagraph();
  return bracketWork <= maximumBracketWork && quoteWork <= maximumQuoteWork;
}

}  // namespace orvane
