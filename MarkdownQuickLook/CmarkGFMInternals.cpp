#include "MarkdownQuickLook/CmarkGFMInternals_p.hpp"

#include <dlfcn.h>

#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <mutex>

namespace orvane::cmarkgfm {
namespace {

// Every parse sets its extensions' characters ("|", "~") in one process-wide
// table of special inline characters when its inline pass starts, and clears
// them when it ends, so a parse that ends under another one's feet would
// blind it to tables and strikethrough. Every parse here attaches the same
// extensions, so the characters are set by the first inline pass to start
// and cleared by the last to end; parses never wait for one another.
using SpecialCharacters = void (*)(cmark_parser*, int);

// The library's own function, found past ours: null unless it lives in the
// same library as the parser itself.
SpecialCharacters librarysOwn() {
  static const SpecialCharacters own = []() -> SpecialCharacters {
    void* found = ::dlsym(RTLD_NEXT, "cmark_manage_extensions_special_characters");
    void* parser = ::dlsym(RTLD_NEXT, "cmark_parser_new");
    Dl_info foundIn{}, parserIn{};
    if (found == nullptr || parser == nullptr || ::dladdr(found, &foundIn) == 0 || ::dladdr(parser, &parserIn) == 0 ||
        foundIn.dli_fbase != parserIn.dli_fbase)
      return nullptr;
    return reinterpret_cast<SpecialCharacters>(found);
  }();
  return own;
}

thread_local cmark_parser* tInlinePass = nullptr;  // this thread's parse in its inline pass
std::atomic<std::uint64_t> passesBegun{0};

void manageSpecialCharacters(cmark_parser* parser, int add) {
  static std::mutex mutex;
  static int passes = 0;
  const SpecialCharacters own = librarysOwn();
  if (own == nullptr) return;  // no parse starts without it
  std::lock_guard lock(mutex);
  tInlinePass = add ? parser : nullptr;
  if (add) {
    passesBegun.fetch_add(1, std::memory_order_relaxed);
    if (passes++ == 0) own(parser, 1);
  } else if (passes > 0 && --passes == 0) {
    own(parser, 0);
  }
}

thread_local std::jmp_buf* tEscape = nullptr;  // this thread's parse, while it runs

}  // namespace

cmark_node* parseOrGiveUp(std::string_view source, int options, std::span<const char* const> extensions,
                          cmark_mem* memory) {
  if (librarysOwn() == nullptr) return nullptr;
  std::jmp_buf escape;
  if (setjmp(escape) != 0) {
    // Given up, maybe in the middle of the inline pass: it ends here.
    if (tInlinePass) manageSpecialCharacters(tInlinePass, 0);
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

std::uint64_t inlinePassesBegun() { return passesBegun.load(std::memory_order_relaxed); }

}  // namespace orvane::cmarkgfm

extern "C" void cmark_manage_extensions_special_characters(cmark_parser* parser, int add) {
  orvane::cmarkgfm::manageSpecialCharacters(parser, add);
}
