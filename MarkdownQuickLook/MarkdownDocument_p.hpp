#pragma once
// A typed Markdown document tree over cmark-gfm, parsed with the "table",
// "strikethrough" and "tasklist" extensions, smart punctuation and source
// positions. Every table gets a head and a body (the body may be empty), and
// every table cell its column and row span:
//   - a cell with nothing at all between its pipes ("||") is absorbed into the
//     nearest cell before it in the row (its column span becomes 0);
//   - a body cell whose only content is "^" is absorbed into the cell of its
//     column in the nearest row above (its row span becomes 0, its content is
//     dropped); in the head row such a cell just gets row span 0.
// Trees can be millions of levels deep, so nothing here recurses: nodes live
// in one flat array and are walked with enter and exit events.
#include <cstdint>

#include "MarkdownQuickLook/MarkdownParseLimits_p.hpp"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class MarkdownDocument {
 public:
  using NodeID = std::uint32_t;
  static constexpr NodeID none = UINT32_MAX;

  enum class Kind : std::uint8_t {
    document, blockQuote, codeBlock, customBlock, heading, thematicBreak, htmlBlock, listItem,
    orderedList, unorderedList, paragraph, inlineCode, customInline, emphasis, image, inlineHTML,
    lineBreak, link, softBreak, strong, text, strikethrough, table, tableHead, tableBody, tableRow,
    tableCell,
  };
  enum class Checkbox : std::uint8_t { none, unchecked, checked };

  // A text kept in the document's strings.
  struct Text {
    std::uint32_t offset, length;
  };
  struct Spans {
    std::uint32_t column, row;
  };

  // A large document has hundreds of thousands of nodes, each written once
  // and read once: every byte here is memory the page costs.
  struct Node {
    Kind kind = Kind::document;
    Checkbox checkbox = Checkbox::none;  // list items
    bool inHead = false;                 // table cells
    std::uint8_t level = 0;              // headings, 1 to 6
    // A node's first child, if it has any, follows it (see firstChild).
    NodeID parent = none, nextSibling = none;
    // Text of a text node, code of a code span or block, raw HTML, or the
    // destination of a link or source of an image.
    std::uint32_t literalOffset = 0, literalLength = 0;
    // What only some kinds have, in one place: read the member of the
    // node's kind.
    union {
      Text extra = {0, 0};  // title of a link or image, info string of a code block
      Spans spans;          // table cells: columns and rows taken (0: absorbed)
      std::uint32_t start;  // ordered lists
    };
  };

  // Parses `source` unless its shape would make the parser's time explode,
  // or the parser would need more memory or time than `limits` allow (see
  // MarkdownParseLimits_p.hpp); then the result is absent.
  // A caller about to write a large text (the page) may lend its reserved
  // storage as `scratch`: the parser works in it first, and the text then
  // reuses pages already faulted in instead of new ones. It comes back
  // empty, its capacity unchanged.
  static std::optional<MarkdownDocument> parse(std::string_view source, const MarkdownParseLimits& limits = {},
                                               std::string* scratch = nullptr);
  // How much of a scratch of `capacity` bytes the parser would use: none
  // when it is too small to be worth lending.
  static std::size_t scratchUsed(std::size_t capacity);

  NodeID root() const { return 0; }
  const Node& node(NodeID id) const { return nodes_[id]; }
  std::size_t nodeCount() const { return nodes_.size(); }

  std::string_view literal(NodeID id) const;
  // Absent when the field is missing or empty (an empty title, destination or
  // info string counts as absent).
  std::optional<std::string_view> destination(NodeID id) const;
  std::optional<std::string_view> title(NodeID id) const;
  std::optional<std::string_view> info(NodeID id) const;

  // The plain text of a node's inline content: text as is, a code span in
  // single backticks, a soft break as a space, a hard break as a line feed,
  // inline HTML raw, and the content of emphasis, links and images flattened.
  std::string plainText(NodeID id) const;

  // The first child of `id`, or none. The nodes are stored in document
  // order, so it is the next node if that one is a child; a cell absorbed
  // by the row above has its content dropped.
  NodeID firstChild(NodeID id) const {
    const NodeID next = id + 1;
    if (next >= nodes_.size() || nodes_[next].parent != id) return none;
    if (nodes_[id].kind == Kind::tableCell && nodes_[id].spans.row == 0) return none;
    return next;
  }

  // Walks the subtree of `from` in document order. `enter(id)` returns whether
  // to descend into the node's children; `exit(id)` follows the children (also
  // when they were skipped). No recursion, whatever the depth.
  template <class Enter, class Exit>
  void walk(NodeID from, Enter&& enter, Exit&& exit) const {
    NodeID current = from;
    while (true) {
      if (enter(current)) {
        if (const NodeID child = firstChild(current); child != none) {
          current = child;
          continue;
        }
      }
      // Climb until a node with a following sibling, leaving each on the way.
      while (true) {
        exit(current);
        if (current == from) return;
        if (nodes_[current].nextSibling != none) {
          current = nodes_[current].nextSibling;
          break;
        }
        current = nodes_[current].parent;
      }
    }
  }

 private:
  friend class MarkdownTreeBuilder;
  std::vector<Node> nodes_;
  std::string strings_;
};

}  // namespace orvane
