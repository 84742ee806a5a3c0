#pragma once
// Every place where the Markdown parser reaches past cmark-gfm's public
// interface. Each holds only for the library version the build pins:
// MarkdownQuickLook/CmarkGFMVersion.cmake refuses any other when the build
// is configured, and the tests check that the library loaded is the one the
// headers describe. Moving to a new version means reading these again.
//
//   - The parser's tree is read in place, through the library's private
//     node layout (<cmark-gfm/node.h>): its accessors for texts copy each
//     one into a fresh block to end it with a NUL, which for a large
//     document meant a second copy of every word.
//   - The library is linked in whole, from its static archives, and the link
//     wraps the two functions it sets and clears a special inline character
//     with (cmark_inlines_add/remove_special_character), so that parses on
//     several threads never clear the table and strikethrough characters
//     under one another's feet: a character stays set while any inline pass
//     that set it runs. A test proves the library's calls come here.
//   - A parse can be given up from inside its allocator: giveUp() jumps out
//     of the library, back into parseOrGiveUp, leaving the parse's memory to
//     whoever owns the allocator, to be released whole.
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm/inlines.h>
#include <cmark-gfm/node.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace orvane::cmarkgfm {

// Parses `source` with `options` and the named syntax extensions (already
// registered) attached, every block of memory taken from `memory`. Null when
// `memory` gave up (giveUp); otherwise the document, whose memory is
// `memory`'s.
// Between `memory`'s functions and this one, on the same thread, nothing
// may need a destructor: the jump skips those frames.
cmark_node* parseOrGiveUp(std::string_view source, int options, std::span<const char* const> extensions,
                          cmark_mem* memory);

// Abandons the parse running on this thread; called only from the memory
// functions of parseOrGiveUp. Outside a parse there is nowhere to return to:
// the process ends, as the library's own allocator ends it when memory runs
// out.
[[noreturn]] void giveUp();

// How many times the library has set a special character through the
// wrapper, in this process. A parse of a table moves it when, and only when,
// the library's calls are wrapped.
std::uint64_t specialCharactersSet();

// The parser's tree, read in place. The texts stay valid as long as the
// tree's memory does.
inline cmark_node* firstChild(const cmark_node* node) { return node->first_child; }
inline cmark_node* next(const cmark_node* node) { return node->next; }
inline cmark_node* parent(const cmark_node* node) { return node->parent; }
inline bool isExtensionNode(const cmark_node* node) { return node->extension != nullptr; }
inline int startColumn(const cmark_node* node) { return node->start_column; }
inline int endColumn(const cmark_node* node) { return node->end_column; }
inline bool isText(const cmark_node* node) { return node->type == CMARK_NODE_TEXT; }

inline std::string_view text(const cmark_chunk& chunk) {
  return {reinterpret_cast<const char*>(chunk.data), static_cast<std::size_t>(chunk.len)};
}
// Text of a text node, code of a code span, raw HTML of a block or span.
inline std::string_view literal(const cmark_node* node) { return text(node->as.literal); }
// Code and info string of a code block.
inline std::string_view code(const cmark_node* node) { return text(node->as.code.literal); }
inline std::string_view info(const cmark_node* node) { return text(node->as.code.info); }
// Destination and title of a link or image.
inline std::string_view url(const cmark_node* node) { return text(node->as.link.url); }
inline std::string_view title(const cmark_node* node) { return text(node->as.link.title); }

}  // namespace orvane::cmarkgfm

// The library's own functions, under the names the link gives them beside
// the wrappers (CmarkGFMInternals.cpp).
extern "C" {
void __real_cmark_inlines_add_special_character(unsigned char c, bool emphasis);
void __real_cmark_inlines_remove_special_character(unsigned char c, bool emphasis);
void __wrap_cmark_inlines_add_special_character(unsigned char c, bool emphasis);
void __wrap_cmark_inlines_remove_special_character(unsigned char c, bool emphasis);
}
