// Faulting a buffer in ahead of its writer, on the writer's thread and on
// another: what the writer wrote is what it reads back, through small and
// large buffers, a buffer that moves, a writer that jumps ahead, and a
// stop in the middle; the other thread leaves every buffer before stop()
// returns, so that it may be unmapped then.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Core/LargePages.hpp"

using namespace orvane::platform;

namespace {

struct Mapping {
  explicit Mapping(std::size_t bytes) : bytes(bytes) {
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data = memory == MAP_FAILED ? nullptr : static_cast<unsigned char*>(memory);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data != nullptr) ::munmap(data, bytes);
  }
  std::size_t bytes;
  unsigned char* data;
};

unsigned char pattern(std::size_t at, std::size_t seed) { return static_cast<unsigned char>((at * 131 + seed) >> 3); }

// Writes `buffer` from its start in steps of `stride` bytes (a jump of
// `jump` bytes every so often), telling `fill` at every step, and reads it back.
template <class Fill>
void writeThrough(Fill& fill, Mapping& buffer, std::size_t stride, std::size_t jump, std::size_t seed) {
  ASSERT_NE(buffer.data, nullptr);
  std::size_t at = 0;
  for (std::size_t step = 0; at < buffer.bytes; ++step) {
    const std::size_t next = std::min(buffer.bytes, at + stride + (step % 97 == 0 ? jump : 0));
    for (std::size_t i = at; i < next; ++i) buffer.data[i] = pattern(i, seed);
    at = next;
    fill.reach(buffer.data, buffer.bytes, at);
  }
  for (std::size_t i = 0; i < buffer.bytes; ++i)
    if (buffer.data[i] != pattern(i, seed)) FAIL() << "byte " << i << " of " << buffer.bytes << " changed";
}

TEST(LargePages, FillingAheadKeepsWhatTheWriterWrote) {
  struct Case {
    std::size_t bytes, stride, jump;
  };
  const std::vector<Case> cases = {
      {16u << 10, 24, 0},          // left alone
      {1u << 20, 200, 70'000},     // FillAhead's windows
      {6u << 20, 176, 0},          // the other thread's
      {12u << 20, 4096, 3u << 20},  // a writer far ahead of the thread
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    memory::FillAhead ahead;
    Mapping first(c.bytes);
    writeThrough(ahead, first, c.stride, c.jump, 1);
    memory::FillAheadInBackground background;
    Mapping second(c.bytes);
    writeThrough(background, second, c.stride, c.jump, 2);
  }
}

// A writer moving on to a new buffer, as an arena does with its chunks,
// and stopping the thread before a buffer goes.
TEST(LargePages, TheThreadFollowsTheWriterAndLeavesWhenStopped) {
  memory::FillAheadInBackground background;
  std::vector<std::unique_ptr<Mapping>> chunks;
  for (std::size_t bytes : {1u << 20, 4u << 20, 8u << 20, 16u << 20})
    chunks.push_back(std::make_unique<Mapping>(bytes));
  std::size_t seed = 0;
  for (auto& chunk : chunks) writeThrough(background, *chunk, 168, 0, ++seed);
  background.stop();
  chunks.clear();  // unmapped: the thread must be gone

  Mapping again(8u << 20);
  writeThrough(background, again, 64, 0, 9);  // a stopped filler starts again
  Mapping half(8u << 20);
  ASSERT_NE(half.data, nullptr);
  background.reach(half.data, half.bytes, half.bytes / 2);
  background.stop();  // in the middle of a buffer
}

}  // namespace
