// The parse arena: zero-filled blocks also when reused, contents kept across
// every kind of growth and shrinking, the byte budget, and lent memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "MarkdownQuickLook/MarkdownParseArena_p.hpp"

namespace orvane {
namespace {

bool allZero(const void* block, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST(MarkdownParseArena, BlocksAreZeroFilledAlsoWhenReused) {
  MarkdownParseArena arena(64u << 20);
  for (std::size_t size : {1u, 8u, 24u, 176u, 1024u, 1025u, 70'000u}) {
    SCOPED_TRACE(size);
    void* first = arena.allocate(size);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(allZero(first, size));
    EXPECT_EQ(MarkdownParseArena::sizeOf(first), size);
    std::memset(first, 0xAB, size);
    arena.release(first);
    void* again = arena.allocate(size);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(allZero(again, size));
  }
}

TEST(MarkdownParseArena, ReallocationKeepsTheContents) {
  MarkdownParseArena arena(64u << 20);
  // Sizes that grow in place, move between small blocks, cross into large
  // blocks and back, with another block cut in between at every step.
  const std::size_t steps[] = {5, 7, 16, 100, 900, 1024, 1025, 5000, 300'000, 2000, 40, 3};
  auto* text = static_cast<unsigned char*>(arena.allocate(3));
  ASSERT_NE(text, nullptr);
  std::size_t size = 3;
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<unsigned char>(i * 7);
  std::vector<void*> between;
  for (std::size_t next : steps) {
    SCOPED_TRACE(next);
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<unsigned char>(i * 7 + next);
    auto* grown = static_cast<unsigned char*>(arena.reallocate(text, next));
    ASSERT_NE(grown, nullptr);
    for (std::size_t i = 0; i < std::min(size, next); ++i)
      ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7 + next)) << i;
    for (std::size_t i = 0; i < next; ++i) grown[i] = static_cast<unsigned char>(i * 7 + next);  // writable whole
    text = grown;
    size = next;
    between.push_back(arena.allocate(24));
  }
  for (void* block : between) arena.release(block);
  arena.release(text);
  arena.release(nullptr);
}

TEST(MarkdownParseArena, RefusesPastItsBudgetAndStaysUsable) {
  MarkdownParseArena arena(4u << 20);
  std::vector<void*> blocks;
  void* block;
  while ((block = arena.allocate(200)) != nullptr) blocks.push_back(block);
  EXPECT_GT(blocks.size() * 208, 3u << 20);
  EXPECT_LE(blocks.size() * 208, 4u << 20);
  // Freed blocks are taken again without asking for more.
  arena.release(blocks.back());
  blocks.pop_back();
  EXPECT_NE(arena.allocate(200), nullptr);
  EXPECT_EQ(arena.allocate(200), nullptr);

  MarkdownParseArena large(1u << 20);
  void* big = large.allocate(700'000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(large.allocate(700'000), nullptr);
  EXPECT_EQ(large.reallocate(big, 1'100'000), nullptr);
  EXPECT_EQ(MarkdownParseArena::sizeOf(big), 700'000u);  // untouched by the refusal
  // Sizes whose header or rounding would wrap around are refused too.
  for (std::size_t huge : {SIZE_MAX, SIZE_MAX - 7, SIZE_MAX / 2 + 1}) {
    EXPECT_EQ(large.allocate(huge), nullptr);
    EXPECT_EQ(large.reallocate(big, huge), nullptr);
    EXPECT_EQ(MarkdownParseArena::sizeOf(big), 700'000u);
  }
  large.release(big);
  EXPECT_NE(large.allocate(900'000), nullptr);  // a released large block gives its bytes back

  large.removeLimit();
  EXPECT_NE(large.allocate(2u << 20), nullptr);
}

// A lent text's storage serves the first chunks that fit in what is left of
// it, the text growing over each chunk taken and no further, and counts as
// they would: the budget runs out at the same block with a loan as without.
// The text outlives the arena, its storage still the lender's.
TEST(MarkdownParseArena, ALoanServesTheFirstChunksAndCountsAsTheyWould) {
  constexpr std::size_t kib = 1024;
  for (auto [offered, taken] : {std::pair<std::size_t, std::size_t>{0, 0}, {256 * kib - 1, 0}, {256 * kib, 256 * kib},
                                {1024 * kib, 768 * kib}, {3840 * kib, 3840 * kib}, {64'000 * kib, 48'896 * kib}})
    EXPECT_EQ(MarkdownParseArena::firstChunksWithin(offered), taken) << offered;

  auto blocksWithin = [](std::string* loan, std::size_t& insideLoan) {
    MarkdownParseArena arena(4u << 20, loan);
    std::size_t blocks = 0;
    insideLoan = 0;
    while (void* block = arena.allocate(200)) {
      ++blocks;
      if (loan != nullptr && static_cast<char*>(block) >= loan->data() &&
          static_cast<char*>(block) < loan->data() + loan->capacity())
        ++insideLoan;
      else if (insideLoan > 0 && insideLoan * 208 < 700 * kib)
        ADD_FAILURE() << "a block outside the loan before it was used up";
      std::memset(block, 0xCD, 200);
    }
    return blocks;
  };
  std::string loan;
  loan.reserve(MarkdownParseArena::firstChunksWithin(1024 * kib) + 4096);
  const char* storage = loan.data();
  std::size_t insideLoan = 0, none = 0;
  const std::size_t lent = blocksWithin(&loan, insideLoan);
  EXPECT_EQ(lent, blocksWithin(nullptr, none));
  EXPECT_GT(insideLoan * 208, 700 * kib);
  EXPECT_LE(insideLoan * 208, 768 * kib);
  EXPECT_EQ(loan.size(), 768 * kib);
  EXPECT_EQ(loan.data(), storage);  // never moved
  loan.assign(loan.size(), 'x');    // the lender's own again

  // A small parse takes the first chunk only.
  loan.clear();
  {
    MarkdownParseArena arena(4u << 20, &loan);
    for (int i = 0; i < 100; ++i) ASSERT_NE(arena.allocate(168), nullptr);
  }
  EXPECT_EQ(loan.size(), 256 * kib);
}

}  // namespace
}  // namespace orvane
