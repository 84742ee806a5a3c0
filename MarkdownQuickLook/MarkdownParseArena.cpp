/*
 * Hands out zero-filled blocks from two sources, chosen by size, behind one allocate, reallocate
 * and release interface. Small requests first look in the free list of their rounded size, then
 * cut from the newest chunk, adding a chunk when it runs out. Larger ones are separate C library
 * blocks on a doubly linked list, so that one can leave it at once and the destructor can find
 * those still live. Both kinds keep the requested size in the word just before the block, and that
 * word alone tells release and reallocate which path to take.
 */
#include "MarkdownQuickLook/MarkdownParseArena_p.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>


#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_ARENA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ARENA_ASAN 1
#endif
#ifdef ORVANE_ARENA_ASAN
#include <sanitizer/asan_interface.h>
// The sanitizer sees a chunk as one valid region, so uncut and freed bytes are marked by hand for
// stray accesses to be reported.
#define ORVANE_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ORVANE_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define ORVANE_POISON(address, size) ((void)(address), (void)(size))
#define ORVANE_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace orvane {

// A chunk begins with this header; its blocks follow, each after a size word.
struct MarkdownParseArena::Chunk {
  Chunk* next;
  std::size_t bytes;
};

// A large block: its links, then the size word every block has before it.
struct MarkdownParseArena::LargeBlock {
  // The size must stay the last member: the caller's block starts right after this struct, where
  // sizeOf looks one word back.
  LargeBlock* previous;
  LargeBlock* next;
  std::size_t size;
};

namespace {

// Chunks double from 256 KiB, so the seventh and later ones have this size unless a budget or a
// single block dictates otherwise.
constexpr std::size_t largestChunk = 16u << 20;
constexpr std::size_t chunkHeaderSize = sizeof(std::size_t);

std::size_t& sizeWord(void* pointer) { return static_cast<std::size_t*>(pointer)[-1]; }

// The granule must be a power of two for the mask to work. With 8, 13 bytes become 16, and 0
// become 8, so even an empty block can hold a free-list link.
std::size_t roundedUp(std::size_t bytes, std::size_t granule) {
  return std::max(granule, (bytes + granule - 1) & ~(granule - 1));
}

}  // namespace

MarkdownParseArena::~MarkdownParseArena() {
  fill_.stop();  // before its chunks go
  for (LargeBlock* block = large_; block != nullptr;) {
    LargeBlock* next = block->next;
    std::free(block);
    block = next;
  }
  for (Chunk* chunk = chunks_; chunk != nullptr;) {
    Chunk* next = chunk->next;
    // Both header fields are read before the unmapping takes the header away.
    const std::size_t bytes = chunk->bytes;
    ORVANE_UNPOISON(chunk, bytes);
    if (!isLent(chunk)) ::munmap(chunk, bytes);
    chunk = next;
  }
}

bool MarkdownParseArena::isLent(const Chunk* chunk) const {
  if (lent_ == nullptr) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(chunk), begin = reinterpret_cast<std::uintptr_t>(lent_->data());
  return at >= begin && at - begin < lent_->size();
}

std::size_t MarkdownParseArena::sizeOf(const void* pointer) { return static_cast<const std::size_t*>(pointer)[-1]; }

std::size_t MarkdownParseArena::firstChunksWithin(std::size_t bytes) {
  std::size_t taken = 0;
  // Follows the doubling of addChunk. For 1 MiB it takes 256 and 512 KiB, then stops at 768 KiB,
  // as the next chunk of 1 MiB exceeds the 256 KiB left.
  for (std::size_t chunk = firstChunkBytes; chunk <= bytes - taken; chunk = std::min(chunk * 2, largestChunk))
    taken += chunk;
  return taken;
}

bool MarkdownParseArena::addChunk(std::size_t atLeast) {
  std::size_t bytes = std::max(nextChunkBytes_, roundedUp(atLeast + sizeof(Chunk), 4096));
  if (bytes > bytesLeft_) {
    // The last chunk that fits the budget, if the block fits in it.
    bytes = bytesLeft_ & ~std::size_t{4095};
    if (bytes < atLeast + sizeof(Chunk)) return false;
  }
  void* memory;
  if (lent_ != nullptr && bytes <= lent_->capacity() - lent_->size()) {
    const std::size_t at = lent_->size();
    // Comes before the resize, whose zero-filling is the first write to these bytes.
    platform::memory::prepareForFilling(lent_->data() + at, bytes);
    lent_->resize(at + bytes);  // within its capacity: it stays where it is
    memory = lent_->data() + at;
  } else {
    memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
  }
  bytesLeft_ -= bytes;
  nextChunkBytes_ = std::min(nextChunkBytes_ * 2, largestChunk);
  auto* chunk = static_cast<Chunk*>(memory);
  chunk->next = chunks_;
  chunk->bytes = bytes;
  chunks_ = chunk;
  cursor_ = reinterpret_cast<char*>(chunk + 1);
  end_ = static_cast<char*>(memory) + bytes;
  // The previous newest block lies in another chunk, so it can't be measured against the new end.
  lastCut_ = nullptr;
  fillAhead();
  ORVANE_POISON(cursor_, static_cast<std::size_t>(end_ - cursor_));
  return true;
}

// A large parse touches every page of its chunks, up to a part of the last:
// the newest chunk's pages are faulted in just ahead of the blocks cut, by
// another thread where the chunk is large.
void MarkdownParseArena::fillAhead() {
  fill_.reach(chunks_, chunks_->bytes, static_cast<std::size_t>(cursor_ - reinterpret_cast<char*>(chunks_)));
}

void* MarkdownParseArena::cut(std::size_t rounded) {
  // Also covers the first call, when both pointers are null and nothing is left. The unused tail
  // of the old chunk is given up until the arena goes.
  if (static_cast<std::size_t>(end_ - cursor_) < chunkHeaderSize + rounded && !addChunk(chunkHeaderSize + rounded))
    return nullptr;
  ORVANE_UNPOISON(cursor_, chunkHeaderSize + rounded);
  char* block = cursor_ + chunkHeaderSize;
  cursor_ = block + rounded;
  fillAhead();
  lastCut_ = block;
  return block;  // fresh mapped memory: already zero
}

void* MarkdownParseArena::allocateLarge(std::size_t bytes) {
  if (bytes > bytesLeft_) return nullptr;
  auto* block = static_cast<LargeBlock*>(std::calloc(1, sizeof(LargeBlock) + bytes));
  if (block == nullptr) return nullptr;
  bytesLeft_ -= bytes;
  block->previous = nullptr;
  block->next = large_;
  if (large_ != nullptr) large_->previous = block;
  large_ = block;
  block->size = bytes;
  return block + 1;
}

void* MarkdownParseArena::allocate(std::size_t bytes) {
  if (bytes > largestSmall) return allocateLarge(bytes);
  const std::size_t rounded = roundedUp(bytes, granule);
  void* block;
  if (FreeBlock*& reusable = free_[rounded / granule]; reusable != nullptr) {
    FreeBlock* taken = reusable;
    ORVANE_UNPOISON(taken, rounded);
    reusable = taken->next;
    // The block still holds its old contents and the link, while callers expect zeros.
    std::memset(taken, 0, rounded);
    block = taken;
  } else {
    block = cut(rounded);
    if (block == nullptr) return nullptr;
  }
  // Keeps the size asked for, not the rounded one; release rounds it again to find the same free
  // list.
  sizeWord(block) = bytes;
  return block;
}

void MarkdownParseArena::release(void* pointer) {
  if (pointer == nullptr) return;
  const std::size_t size = sizeWord(pointer);
  if (size > largestSmall) {
    auto* block = static_cast<LargeBlock*>(pointer) - 1;
    if (block->previous != nullptr) block->previous->next = block->next;
    else large_ = block->next;
    if (block->next != nullptr) block->next->previous = block->previous;
    // Only large blocks return their bytes to the budget; a freed small block still occupies its
    // chunk.
    bytesLeft_ += size;
    std::free(block);
    return;
  }
  const std::size_t rounded = roundedUp(size, granule);
  if (pointer == lastCut_) lastCut_ = nullptr;
  auto* freed = static_cast<FreeBlock*>(pointer);
  freed->next = free_[rounded / granule];
  free_[rounded / granule] = freed;
  // The first word stays accessible because it holds the link.
  ORVANE_POISON(reinterpret_cast<char*>(freed) + sizeof(FreeBlock), rounded - sizeof(FreeBlock));
}

void* MarkdownParseArena::reallocate(void* pointer, std::size_t bytes) {
  if (pointer == nullptr) return allocate(bytes);
  const std::size_t size = sizeWord(pointer);
  if (size > largestSmall && bytes > largestSmall) {
    // Only growth is checked against the budget, and the comparison first keeps the subtraction
    // from wrapping.
    if (bytes > size && bytes - size > bytesLeft_) return nullptr;
    auto* old = static_cast<LargeBlock*>(pointer) - 1;
    auto* block = static_cast<LargeBlock*>(std::realloc(old, sizeof(LargeBlock) + bytes));
    if (block == nullptr) return nullptr;
    bytesLeft_ = bytesLeft_ + size - bytes;
    // The block may have moved, so its neighbours or the list head must point to the new address.
    if (block->previous != nullptr) block->previous->next = block;
    else large_ = block;
    if (block->next != nullptr) block->next->previous = block;
    block->size = bytes;
    return block + 1;
  }
  if (size <= largestSmall && bytes <= largestSmall) {
    const std::size_t capacity = roundedUp(size, granule), rounded = roundedUp(bytes, granule);
    if (rounded <= capacity) {  // shrinking, or growing within the granule
      ORVANE_POISON(static_cast<char*>(pointer) + rounded, capacity - rounded);
      sizeWord(pointer) = bytes;
      return pointer;
    }
    // The newest block grows over the untouched rest of its chunk.
    if (pointer == lastCut_ && static_cast<char*>(pointer) + rounded <= end_) {
      ORVANE_UNPOISON(pointer, rounded);
      // The cursor may already be further on: a block cut at 24 bytes, shrunk to 8 and grown to 16
      // leaves it at 24.
      cursor_ = std::max(cursor_, static_cast<char*>(pointer) + rounded);
      fillAhead();
      sizeWord(pointer) = bytes;
      return pointer;
    }
  }
  // Reached when a block crosses the small limit or can't grow in place. The old one is released
  // only after the copy, so a failure leaves it intact.
  void* block = allocate(bytes);
  if (block == nullptr) return nullptr;
  std::memcpy(block, pointer, std::min(size, bytes));
  release(pointer);
  return block;
}

}  // namespace orvane
