// The parser's reaches into cmark-gfm hold only for the version they were read
// from, and the wrapped functions only help when the library's calls reach them.
#include <gtest/gtest.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm_version.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "MarkdownQuickLook/CmarkGFMInternals_p.hpp"
#include "MarkdownQuickLook/MarkdownDocument_p.hpp"

namespace orvane {
namespace {

// The build checks the headers against the pinned version; the library the
// process carries must be the one those headers describe.
TEST(CmarkGFMInternals, TheLinkedLibraryIsTheOneTheHeadersDescribe) {
  EXPECT_EQ(cmark_version(), CMARK_GFM_VERSION);
  EXPECT_STREQ(cmark_version_string(), CMARK_GFM_VERSION_STRING);
}

// Were the library's calls not wrapped (its own symbols bound inside it, or
// the link without the wrap), parses on other threads could clear the table
// characters in the middle of this one's inline pass again.
TEST(CmarkGFMInternals, TheLibrarySetsItsCharactersThroughTheWrapper) {
  const auto before = cmarkgfm::specialCharactersSet();
  ASSERT_TRUE(MarkdownDocument::parse("|a|\n|-|\n|b|\n"));
  EXPECT_GT(cmarkgfm::specialCharactersSet(), before);
}

// The characters the inline parser stopped at for an extension to look at.
thread_local std::string tOffered;

cmark_node* recordOffered(cmark_syntax_extension*, cmark_parser*, cmark_node*, unsigned char c,
                          cmark_inline_parser*) {
  tOffered += static_cast<char>(c);
  return nullptr;
}

// Whether `c` is now in the library's table of special inline characters:
// the inline parser offers each of them to a parser's extensions, and the
// one attached here (with no characters of its own) takes none.
bool isSpecial(char c) {
  static cmark_syntax_extension* const probe = [] {
    cmark_syntax_extension* extension = cmark_syntax_extension_new("probe");
    cmark_syntax_extension_set_match_inline_func(extension, recordOffered);
    return extension;
  }();
  const char text[] = {'a', c, 'b'};
  tOffered.clear();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  cmark_parser_attach_syntax_extension(parser, probe);
  cmark_parser_feed(parser, text, sizeof text);
  cmark_node_free(cmark_parser_finish(parser));
  cmark_parser_free(parser);
  return tOffered.find(c) != std::string::npos;
}

constexpr const char* kExtensions[] = {"table", "strikethrough"};
constexpr std::string_view kTablesAndStrikethrough = "|a|\n|-|\n|b|\n\na ~~b~~ c\n";

// Memory that gives the parse up at its `limit`th request (never at 0), and
// frees what the parse held (its owner's part, as the parse leaves its
// parser to the memory's owner) when asked.
struct GivingUpMemory {
  static inline int requests = 0;
  static inline int limit = 0;
  static inline std::map<void*, std::size_t> blocks;

  static void* calloc(std::size_t count, std::size_t size) {
    if (++requests == limit) cmarkgfm::giveUp();
    void* block = std::calloc(count, size);
    blocks[block] = count * size;
    return block;
  }
  static void* realloc(void* old, std::size_t size) {
    if (++requests == limit) cmarkgfm::giveUp();
    if (old) blocks.erase(old);
    void* block = std::realloc(old, size);
    blocks[block] = size;
    return block;
  }
  static void free(void* block) {
    blocks.erase(block);
    std::free(block);
  }
  static void releaseAll() {
    for (const auto& [block, size] : blocks) std::free(block);
    blocks.clear();
  }
};

// Each parse's inline pass sets "~" on starting and clears it on ending; one
// that ends while another's pass runs must leave it set for that one (here
// the other pass is begun and ended by hand, as the library would).
TEST(CmarkGFMInternals, AParseThatEndsLeavesTheCharactersAnotherPassStillNeeds) {
  cmark_gfm_core_extensions_ensure_registered();
  ASSERT_FALSE(isSpecial('~'));
  cmark_inlines_add_special_character('~', false);  // another parse's pass begins
  ASSERT_TRUE(isSpecial('~'));
  cmark_mem memory{GivingUpMemory::calloc, GivingUpMemory::realloc, GivingUpMemory::free};
  GivingUpMemory::limit = 0;
  const bool parsed = cmarkgfm::parseOrGiveUp(kTablesAndStrikethrough, CMARK_OPT_DEFAULT, kExtensions, &memory);
  GivingUpMemory::releaseAll();
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(isSpecial('~')) << "the finished parse cleared a character the running pass set";
  cmark_inlines_remove_special_character('~', false);  // the other pass ends
  EXPECT_FALSE(isSpecial('~'));
  EXPECT_FALSE(isSpecial('|'));
}

// Given up at every allocation in turn, in the block pass or the inline
// pass, a parse leaves no character set that only its pass needed.
TEST(CmarkGFMInternals, AParseGivenUpAnywhereLeavesNoCharacterSet) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_mem memory{GivingUpMemory::calloc, GivingUpMemory::realloc, GivingUpMemory::free};
  const auto setBefore = cmarkgfm::specialCharactersSet();
  bool finished = false;
  int givenUpInInlinePass = 0;
  for (int limit = 1; !finished && limit < 10'000; ++limit) {
    SCOPED_TRACE(limit);
    GivingUpMemory::requests = 0;
    GivingUpMemory::limit = limit;
    const auto setBeforeThis = cmarkgfm::specialCharactersSet();
    cmark_node* document = cmarkgfm::parseOrGiveUp(kTablesAndStrikethrough, CMARK_OPT_DEFAULT, kExtensions, &memory);
    finished = document != nullptr;
    if (!finished && cmarkgfm::specialCharactersSet() != setBeforeThis) ++givenUpInInlinePass;
    GivingUpMemory::releaseAll();
    ASSERT_FALSE(isSpecial('~'));
    ASSERT_FALSE(isSpecial('|'));
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(givenUpInInlinePass, 0) << "no parse was given up inside its inline pass";
  EXPECT_GT(cmarkgfm::specialCharactersSet(), setBefore);
}

}  // namespace
}  // namespace orvane
