#include "MarkdownQuickLook/CmarkGFMInternals_p.hpp"

#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <mutex>

namespace orvane::cmarkgfm {
namespace {

// Every parse sets its extensions' characters ("|", "~") in one process-wide
// table of special inline characters when its inline pass starts, and clears
// them when it ends, so a parse that ends under another one's feet would
// blind it to tables and strikethrough. The library is linked in whole and
// every call it makes to set or clear one character comes here instead
// (the link wraps both functions): a character is set when the first pass
// that needs it starts and cleared when the last one ends; parses never
// wait for one another.
struct Characters {
  std::mutex mutex;
  std::array<int, 256> passes{};      // inline passes running that set each one
  std::array<bool, 256> emphasis{};   // whether any of them set it as emphasis
};
Characters& characters() {
  static Characters shared;
  return shared;
}

// How many times this thread's inline pass has set each character and not
// yet cleared it: a pass given up in the middle clears them on its way out.
thread_local std::array<int, 256> tPassSet{};
std::atomic<std::uint64_t> charactersSet{0};

void setCharacter(unsigned char c, bool emphasis) {
  auto& shared = characters();
  std::lock_guard lock(shared.mutex);
  charactersSet.fetch_add(1, std::memory_order_relaxed);
  ++tPassSet[c];
  if (shared.passes[c]++ == 0 || (emphasis && !shared.emphasis[c]))
    __real_cmark_inlines_add_special_character(c, emphasis);
  shared.emphasis[c] = shared.emphasis[c] || emphasis;
}

void clearCharacter(unsigned char c) {
  auto& shared = characters();
  std::lock_guard lock(shared.mutex);
  if (tPassSet[c] > 0) --tPassSet[c];
  if (shared.passes[c] > 0 && --shared.passes[c] == 0) {
    __real_cmark_inlines_remove_special_character(c, shared.emphasis[c]);
    shared.emphasis[c] = false;
  }
}

// Clears what this thread's pass left set (it was given up).
void endPass() {
  for (unsigned c = 0; c < tPassSet.size(); ++c)
    while (tPassSet[c] > 0) clearCharacter(static_cast<unsigned char>(c));
}

thread_local std::jmp_buf* tEscape = nullptr;  // this thread's parse, while it runs

}  // namespace

cmark_node* parseOrGiveUp(std::string_view source, int options, std::span<const char* const> extensions,
                          cmark_mem* memory) {
  std::jmp_buf escape;
  if (setjmp(escape) != 0) {
    // Given up, maybe in the middle of the inline pass: it ends here.
    endPass();
    tEscape = nullptr;
    return nullptr;
  }
  tEscape = &escape;
  cmark_parser* parser = cmark_parser_new_with_mem(options, memory);
  for (const char* name : extensions)
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser, extension);
  cmark_parser_feed(parser, source.data(), source.size());
  cmark_node* root = cmark_parser_finish(parser);
  tEscape = nullptr;
  return root;  // the parser's memory goes with `memory`'s owner
}

void giveUp() {
  if (tEscape == nullptr) std::abort();
  std::longjmp(*tEscape, 1);
}

std::uint64_t specialCharactersSet() { return charactersSet.load(std::memory_order_relaxed); }

}  // namespace orvane::cmarkgfm

extern "C" void __wrap_cmark_inlines_add_special_character(unsigned char c, bool emphasis) {
  orvane::cmarkgfm::setCharacter(c, emphasis);
}

// The character is cleared as it was set: as emphasis if any pass set it so.
extern "C" void __wrap_cmark_inlines_remove_special_character(unsigned char c, bool /*emphasis*/) {
  orvane::cmarkgfm::clearCharacter(c);
}
