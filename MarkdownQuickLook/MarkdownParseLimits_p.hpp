#pragma once
// What keeps cmark-gfm within a preview's time and memory. The parser is fast
// on ordinary text, but some small inputs make its time grow with the square
// of their size: many lines continuing a paragraph deep inside containers,
// image openers before many links, quotes that may open before many more,
// many cells in one table row. One linear scan before parsing finds those
// shapes. Everything else is bounded while it happens: the parser's memory is
// counted as it allocates (millions of tiny nodes cost far more than their
// text), and a parse that outgrows its bytes or its time is given up.
// Each limit sits just below where the parse leaves its bounds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane {

struct MarkdownParseLimits {
  // The parser's buffers count in 32 bits.
  std::uint64_t maximumBytes = 1u << 30;
  // Sum over lines of the containers the parser matches the line against: a
  // line without markers still continues a paragraph opened deep inside
  // block quotes or lists. List items weigh three, being slower to match.
  std::uint64_t maximumNestingWork = 300'000'000;
  // Sum over paragraphs of image openers ("![") times closing brackets: each
  // link that closes walks back over every image opener still open.
  std::uint64_t maximumBracketWork = 50'000'000;
  // Sum over paragraphs of the quote characters that may open a pair times
  // all quote characters: smart punctuation searches back for an opener.
  std::uint64_t maximumQuoteWork = 400'000'000;
  // Sum over table lines of the square of the pipes on the line.
  std::uint64_t maximumTableRowWork = 100'000'000;
  // Cells of all tables once every row is padded to the head's width.
  std::uint64_t maximumTableCells = 500'000;
  // The memory the parser may take from the system (its arena's chunks and
  // large blocks, whether in use yet or not), and how long it may run (time
  // spent by the parsing thread itself).
  std::size_t maximumParserBytes = 256u << 20;
  std::chrono::steady_clock::duration maximumParseTime = std::chrono::milliseconds(1000);
  // The texts the tree keeps (words, code, destinations, titles) are about
  // as long as the source; smart quotes take three bytes for one. But every
  // link to one reference definition repeats its destination, so a long
  // definition used many times would multiply the source: the tree's texts
  // are held to this many bytes per source byte (and at least the floor).
  std::uint64_t maximumTextPerSourceByte = 4;
  std::uint64_t textFloorBytes = 1u << 20;

  // Whether `source` has none of the shapes above beyond its limit.
  bool admits(std::string_view source) const;
};

}  // namespace orvane
