#pragma once
// The shapes of Markdown that make cmark-gfm's time or memory explode, found
// by one linear scan before parsing. The parser is fast on ordinary text, but
// on small hostile inputs it goes deep (a line of millions of ">" or list
// markers), quadratic (image openers before many links, many quotes in one
// paragraph, many cells in one table row, many columns) or simply huge (a table of a thousand columns
// pads every following line to a thousand cells; millions of tiny nodes).
// Each limit sits far above what a real document reaches.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane {

struct MarkdownParseLimits {
  // The parser's buffers count in 32 bits.
  std::uint64_t maximumBytes = 1u << 30;
  // Containers ("> ", "- ", "1. ") opened at the start of one line.
  std::size_t maximumNesting = 100;
  // Sum over paragraphs of image openers ("![") times closing brackets: each
  // link that closes walks back over every image opener still open.
  std::uint64_t maximumBracketWork = 50'000'000;
  // Sum over paragraphs of the square of the quote characters, which smart
  // punctuation pairs up.
  std::uint64_t maximumQuoteWork = 400'000'000;
  // Sum over table lines of the square of the pipes on the line.
  std::uint64_t maximumTableRowWork = 100'000'000;
  // Cells of all tables once every row is padded to the head's width.
  std::uint64_t maximumTableCells = 500'000;
  // Lines, the blocks their container markers open, and the characters that
  // split inline text into separate nodes outside fenced code: an estimate of
  // the parser's node count, which is what its memory follows.
  std::uint64_t maximumNodes = 1'500'000;

  // Whether `source` stays within every limit.
  bool admits(std::string_view source) const;
};

}  // namespace orvane
