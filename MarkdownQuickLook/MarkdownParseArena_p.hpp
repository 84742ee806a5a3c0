#pragma once
// The memory of one Markdown parse. The parser makes up to millions of small
// blocks (nodes, delimiters, short buffers) that all live exactly as long as
// the parse and its tree, so they are cut from a few large mapped chunks and
// released together when the arena goes, never one by one. A freed small
// block is kept for the next request of its size; large blocks, which grow
// and shrink with the text they hold, come from the C library.
//
// Every byte the arena takes from the system, whether handed out yet or not,
// counts against `maximumBytes`; past it, and when the system has no memory
// to give, allocation returns null and the arena stays as it was.
// Blocks are aligned for any of the parser's own types (8 bytes).
// An arena belongs to one thread at a time; the pages of its large chunks
// are faulted in by a thread of its own, a little ahead of the blocks cut.
//
// An arena may be lent the reserved storage of a text that its owner fills
// later (the page rendered from the parse): a chunk that fits in what is
// left of it is cut from it instead of being mapped, the text growing over
// it (zero-filled), so that the pages the parser touched are touched again
// rather than new ones. It counts against the budget exactly as a mapped
// chunk would; the owner leaves the text alone until the arena has gone,
// and then takes it back with whatever the parser left in it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Core/LargePages.hpp"

namespace orvane {

class MarkdownParseArena {
 public:
  explicit MarkdownParseArena(std::size_t maximumBytes, std::string* lent = nullptr)
      : bytesLeft_(maximumBytes), lent_(lent) {}
  MarkdownParseArena(const MarkdownParseArena&) = delete;
  MarkdownParseArena& operator=(const MarkdownParseArena&) = delete;
  ~MarkdownParseArena();

  // A zero-filled block of `bytes`, or null.
  void* allocate(std::size_t bytes);
  // The block at `pointer` (null: a new one) with `bytes` bytes, keeping its
  // contents up to the smaller size; null, with the old block untouched,
  // when it cannot grow.
  void* reallocate(void* pointer, std::size_t bytes);
  // Gives a block back; null is ignored.
  void release(void* pointer);

  // The size asked for when `pointer` was allocated or last reallocated.
  static std::size_t sizeOf(const void* pointer);

  // Lifts the limit: past the parse nothing may fail any more.
  void removeLimit() { bytesLeft_ = SIZE_MAX / 2; }

  // The most of `bytes` that the first chunks would take whole: a loan of
  // more would be left partly unused however large the parse.
  static std::size_t firstChunksWithin(std::size_t bytes);

 private:
  struct Chunk;
  struct LargeBlock;
  struct FreeBlock {
    FreeBlock* next;
  };

  static constexpr std::size_t granule = 8;
  static constexpr std::size_t largestSmall = 1024;  // larger blocks are the C library's
  static constexpr std::size_t classes = largestSmall / granule + 1;
  static constexpr std::size_t firstChunkBytes = 256u << 10;

  void* cut(std::size_t rounded);
  bool addChunk(std::size_t atLeast);
  void fillAhead();
  void* allocateLarge(std::size_t bytes);
  bool isLent(const Chunk* chunk) const;

  std::size_t bytesLeft_;
  char* cursor_ = nullptr;  // the unused, still zero-filled rest of the newest chunk
  char* end_ = nullptr;
  char* lastCut_ = nullptr;  // the newest small block, which may grow in place
  platform::memory::FillAheadInBackground fill_;  // of the newest chunk
  Chunk* chunks_ = nullptr;
  std::string* lent_;  // its size: what chunks have taken of its storage
  std::size_t nextChunkBytes_ = firstChunkBytes;
  LargeBlock* large_ = nullptr;
  FreeBlock* free_[classes] = {};
};

}  // namespace orvane
