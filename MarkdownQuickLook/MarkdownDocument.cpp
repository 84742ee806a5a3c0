#include "MarkdownQuickLook/MarkdownDocument_p.hpp"

#include <cmark-gfm-core-extensions.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "MarkdownQuickLook/CmarkGFMInternals_p.hpp"
#include "MarkdownQuickLook/MarkdownParseArena_p.hpp"
#include "MarkdownQuickLook/MarkdownParseLimits_p.hpp"
#include "Platform/Core/LargePages.hpp"

namespace orvane {
namespace {

constexpr const char* extensions[] = {"table", "strikethrough", "tasklist"};
constexpr int options = CMARK_OPT_SOURCEPOS | CMARK_OPT_SMART;

// Extension registration writes a global list without a lock.
void prepareParser() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// The parser's memory, counted and bounded, comes from one arena per parse
// (MarkdownParseArena_p.hpp), so that a parse given up halfway is released
// whole, and a finished one without walking its tree. Past the budget of
// bytes or time the allocation does not return: it gives the parse up
// (cmarkgfm::giveUp).

// The time that counts is the parsing thread's own: other work on a busy
// machine does not make a document too complex.
struct ThreadClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadClock>;
  static time_point now() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};

struct ParseBudget {
  ParseBudget(std::size_t bytes, std::string* lent, ThreadClock::time_point deadline)
      : arena(bytes, lent), deadline(deadline) {}

  MarkdownParseArena arena;
  ThreadClock::time_point deadline;
  std::uint32_t untilClock = 0;
  std::size_t liveNodes = 0;  // blocks of a node's size: the tree's node count, nearly

  // Lifts the limits once the parse is over.
  void endParse() {
    arena.removeLimit();
    deadline = ThreadClock::time_point::max();
  }
};

thread_local ParseBudget* tBudget = nullptr;
std::size_t nodeSize();

// Gives the parse up; the frames from here back to the parse's start are
// skipped, so the allocation functions below hold nothing with a destructor.
// Past the parse (while its tree is copied) there is no budget: only a
// failing allocation gets here, and it ends the process.
[[noreturn]] void overBudget() { cmarkgfm::giveUp(); }

// The clock is read every few thousand blocks, and for every large one:
// a few large copies (a long destination cloned for every link to it) can
// take as long as millions of nodes.
void checkClock(std::size_t bytes) {
  ParseBudget& budget = *tBudget;
  if (budget.untilClock-- == 0 || bytes >= (64u << 10)) {
    budget.untilClock = 4096;
    if (ThreadClock::now() > budget.deadline) overBudget();
  }
}

void* budgetCalloc(std::size_t count, std::size_t size) {
  std::size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) overBudget();
  checkClock(bytes);
  void* block = tBudget->arena.allocate(bytes);
  if (!block) overBudget();
  if (bytes == nodeSize()) ++tBudget->liveNodes;
  return block;
}

void* budgetRealloc(void* pointer, std::size_t size) {
  checkClock(size);
  void* block = tBudget->arena.reallocate(pointer, size);
  if (!block) overBudget();
  return block;
}

void give(void* pointer) {
  if (!pointer) return;
  if (MarkdownParseArena::sizeOf(pointer) == nodeSize()) --tBudget->liveNodes;
  tBudget->arena.release(pointer);
}

cmark_mem budgetMemory{budgetCalloc, budgetRealloc, give};

// The size cmark-gfm asks for when it makes a node: its first allocation.
std::size_t nodeSize() {
  static const std::size_t size = [] {
    static std::size_t first = 0;
    cmark_mem probe{[](std::size_t count, std::size_t each) {
                      if (first == 0) first = count * each;
                      return std::calloc(count, each);
                    },
                    std::realloc, std::free};
    cmark_node_free(cmark_node_new_with_mem(CMARK_NODE_DOCUMENT, &probe));
    return first;
  }();
  return size;
}

// Parses within `budget`; null when the budget ran out.
cmark_node* parseWithin(ParseBudget& budget, std::string_view source) {
  nodeSize();
  tBudget = &budget;
  cmark_node* root = cmarkgfm::parseOrGiveUp(source, options, extensions, &budgetMemory);
  if (!root) {
    tBudget = nullptr;
    return nullptr;
  }
  budget.endParse();
  return root;  // the parser's memory goes with the budget
}

using Kind = MarkdownDocument::Kind;

std::optional<Kind> kindOf(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT: return Kind::document;
    case CMARK_NODE_BLOCK_QUOTE: return Kind::blockQuote;
    case CMARK_NODE_LIST:
      return cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? Kind::orderedList : Kind::unorderedList;
    case CMARK_NODE_ITEM: return Kind::listItem;
    case CMARK_NODE_CODE_BLOCK: return Kind::codeBlock;
    case CMARK_NODE_HTML_BLOCK: return Kind::htmlBlock;
    case CMARK_NODE_CUSTOM_BLOCK: return Kind::customBlock;
    case CMARK_NODE_PARAGRAPH: return Kind::paragraph;
    case CMARK_NODE_HEADING: return Kind::heading;
    case CMARK_NODE_THEMATIC_BREAK: return Kind::thematicBreak;
    case CMARK_NODE_TEXT: return Kind::text;
    case CMARK_NODE_SOFTBREAK: return Kind::softBreak;
    case CMARK_NODE_LINEBREAK: return Kind::lineBreak;
    case CMARK_NODE_CODE: return Kind::inlineCode;
    case CMARK_NODE_HTML_INLINE: return Kind::inlineHTML;
    case CMARK_NODE_CUSTOM_INLINE: return Kind::customInline;
    case CMARK_NODE_EMPH: return Kind::emphasis;
    case CMARK_NODE_STRONG: return Kind::strong;
    case CMARK_NODE_LINK: return Kind::link;
    case CMARK_NODE_IMAGE: return Kind::image;
    default: break;
  }
  // Extension nodes carry registered type numbers; their names are stable.
  const char* name = cmark_node_get_type_string(node);
  if (std::strcmp(name, "tasklist") == 0) return Kind::listItem;
  if (std::strcmp(name, "strikethrough") == 0) return Kind::strikethrough;
  if (std::strcmp(name, "table") == 0) return Kind::table;
  if (std::strcmp(name, "table_header") == 0) return Kind::tableHead;
  if (std::strcmp(name, "table_row") == 0) return Kind::tableRow;
  if (std::strcmp(name, "table_cell") == 0) return Kind::tableCell;
  return std::nullopt;  // nothing else is attached; dropped with its subtree
}

// Kinds that never have children: the walk does not open them.
bool isLeaf(Kind kind) {
  switch (kind) {
    case Kind::htmlBlock: case Kind::thematicBreak: case Kind::codeBlock: case Kind::text: case Kind::softBreak:
    case Kind::lineBreak: case Kind::inlineCode: case Kind::inlineHTML:
      return true;
    default: return false;
  }
}

}  // namespace

class MarkdownTreeBuilder {
 public:
  MarkdownTreeBuilder(MarkdownDocument& document, std::uint64_t maximumTextBytes)
      : d_(document), textLeft_(maximumTextBytes) {}

  // False when the tree's texts would outgrow their bound.
  bool build(cmark_node* root);

 private:
  using NodeID = MarkdownDocument::NodeID;
  static constexpr NodeID none = MarkdownDocument::none;

  NodeID append(NodeID parent, Kind kind);
  void enter(cmark_node* node, NodeID id, Kind kind);
  void leave(cmark_node* node);
  void store(std::string_view text, std::uint32_t& offset, std::uint32_t& length);
  void applySpans(NodeID table);

  MarkdownDocument& d_;
  NodeID current_ = none;          // the open node that receives children
  std::vector<NodeID> lastChildren_;  // of each open node, the current one last
  NodeID body_ = none;             // body of the table being built
  NodeID bodyLastChild_ = none;
  std::vector<NodeID> tables_;     // finished tables, for the span pass
  std::uint64_t textLeft_;         // bytes the texts may still take
  bool tooMuchText_ = false;
  platform::memory::FillAheadInBackground nodesFill_;
  platform::memory::FillAhead textFill_;
};

// Under the open node, or under the body of the table being built. Nodes
// come in document order, so a first child follows its parent.
MarkdownDocument::NodeID MarkdownTreeBuilder::append(NodeID parent, Kind kind) {
  auto id = static_cast<NodeID>(d_.nodes_.size());
  MarkdownDocument::Node node;
  node.kind = kind;
  node.parent = parent;
  auto& nodes = d_.nodes_;
  if (nodes.size() == nodes.capacity()) nodesFill_.stop();  // before the nodes move
  nodes.push_back(node);
  constexpr std::size_t size = sizeof(MarkdownDocument::Node);
  if (nodes.capacity() * size >= platform::memory::FillAheadInBackground::smallestInBackground)
    nodesFill_.reach(nodes.data(), nodes.capacity() * size, nodes.size() * size);
  if (parent != none) {
    NodeID& previous = parent == body_ ? bodyLastChild_ : lastChildren_.back();
    if (previous != none) d_.nodes_[previous].nextSibling = id;
    previous = id;
  }
  return id;
}

void MarkdownTreeBuilder::store(std::string_view text, std::uint32_t& offset, std::uint32_t& length) {
  if (text.size() > textLeft_) {
    tooMuchText_ = true;
    return;
  }
  textLeft_ -= text.size();
  offset = static_cast<std::uint32_t>(d_.strings_.size());
  length = static_cast<std::uint32_t>(text.size());
  d_.strings_.append(text);
  textFill_.reach(d_.strings_.data(), d_.strings_.capacity(), d_.strings_.size());
}

// Walks the parser's tree through its links, in document order, without
// recursion. A node of a kind we do not know is dropped with its subtree.
bool MarkdownTreeBuilder::build(cmark_node* root) {
  cmark_node* node = root;
  while (true) {
    if (auto kind = kindOf(node)) {
      NodeID parent = current_;
      if (*kind == Kind::tableRow) {
        if (body_ == none) {
          body_ = append(current_, Kind::tableBody);
          bodyLastChild_ = none;
        }
        parent = body_;
      }
      NodeID id = append(parent, *kind);
      enter(node, id, *kind);
      if (tooMuchText_) return false;
      if (!isLeaf(*kind)) {
        current_ = id;
        lastChildren_.push_back(none);
        if (cmark_node* child = cmarkgfm::firstChild(node)) {
          node = child;
          continue;
        }
        leave(node);
      }
    }
    // Climb until a node with a following sibling, leaving each on the way.
    while (node != root && !cmarkgfm::next(node)) {
      node = cmarkgfm::parent(node);
      leave(node);
    }
    if (node == root) break;
    node = cmarkgfm::next(node);
  }
  for (NodeID table : tables_) applySpans(table);
  return true;
}

void MarkdownTreeBuilder::enter(cmark_node* node, NodeID id, Kind kind) {
  auto& n = d_.nodes_[id];
  switch (kind) {
    case Kind::heading: n.level = static_cast<std::uint8_t>(cmark_node_get_heading_level(node)); break;
    case Kind::orderedList: n.start = static_cast<std::uint32_t>(cmark_node_get_list_start(node)); break;
    case Kind::listItem:
      if (cmarkgfm::isExtensionNode(node) && std::strcmp(cmark_node_get_type_string(node), "tasklist") == 0)
        n.checkbox = cmark_gfm_extensions_get_tasklist_item_checked(node) ? MarkdownDocument::Checkbox::checked
                                                                           : MarkdownDocument::Checkbox::unchecked;
      break;
    case Kind::codeBlock:
      store(cmarkgfm::code(node), n.literalOffset, n.literalLength);
      store(cmarkgfm::info(node), n.extra.offset, n.extra.length);
      break;
    case Kind::text:
    case Kind::inlineCode:
    case Kind::htmlBlock:
    case Kind::inlineHTML: store(cmarkgfm::literal(node), n.literalOffset, n.literalLength); break;
    case Kind::link:
    case Kind::image:
      store(cmarkgfm::url(node), n.literalOffset, n.literalLength);
      store(cmarkgfm::title(node), n.extra.offset, n.extra.length);
      break;
    case Kind::tableCell:
      // Until the span pass, a cell's spans say what it needs to know of
      // the cell: a column span of 0 for nothing between its pipes ("||":
      // the end column is one before the start), a row span of 0 for a
      // caret only (see leave).
      n.spans = {cmarkgfm::endColumn(node) + 1 == cmarkgfm::startColumn(node) ? 0u : 1u, 1};
      n.inHead = d_.nodes_[current_].kind == Kind::tableHead;
      break;
    default: break;
  }
}

// After the children of the open node, which `node` made.
void MarkdownTreeBuilder::leave(cmark_node* node) {
  auto& nodes = d_.nodes_;
  if (nodes[current_].kind == Kind::table) {
    if (body_ == none) append(current_, Kind::tableBody);  // a table without rows still has a body
    tables_.push_back(current_);
    body_ = none;
  }
  if (nodes[current_].kind == Kind::tableCell) {
    // Only a one-column text "^" (so "\^" is not one).
    const cmark_node* child = cmarkgfm::firstChild(node);
    if (child && !cmarkgfm::next(child) && cmarkgfm::isText(child) && cmarkgfm::literal(child) == "^" &&
        cmarkgfm::startColumn(child) == cmarkgfm::endColumn(child))
      nodes[current_].spans.row = 0;
  }
  lastChildren_.pop_back();
  NodeID parent = nodes[current_].parent;
  // A row was appended under the body, which is not itself an open node.
  if (parent != none && nodes[parent].kind == Kind::tableBody) parent = nodes[parent].parent;
  current_ = parent;
}

void MarkdownTreeBuilder::applySpans(NodeID table) {
  auto& nodes = d_.nodes_;
  // Rows in order: the head first, then the body's rows.
  std::vector<NodeID> rows;
  for (NodeID child = d_.firstChild(table); child != none; child = nodes[child].nextSibling) {
    if (nodes[child].kind == Kind::tableHead) rows.push_back(child);
    else if (nodes[child].kind == Kind::tableBody)
      for (NodeID row = d_.firstChild(child); row != none; row = nodes[row].nextSibling) rows.push_back(row);
  }
  std::vector<NodeID> above;  // per column: the nearest cell above with a row span
  for (std::size_t r = 0; r < rows.size(); ++r) {
    NodeID owner = none;  // nearest cell before in this row that is not absorbed
    std::size_t column = 0;
    for (NodeID cell = d_.firstChild(rows[r]); cell != none; cell = nodes[cell].nextSibling, ++column) {
      if (nodes[cell].kind != Kind::tableCell) continue;
      // A cell's own spans are read before any is added to (only cells
      // before it are), and are still its shape (see enter).
      if (nodes[cell].spans.column == 0) {
        if (owner != none) ++nodes[owner].spans.column;
      } else {
        owner = cell;
      }
      if (column >= above.size()) above.resize(column + 1, none);
      if (nodes[cell].spans.row == 0) {  // and the "^" is not shown
        if (r > 0 && above[column] != none) ++nodes[above[column]].spans.row;
      } else {
        above[column] = cell;
      }
    }
  }
}

// Lends `scratch`'s storage to the parse's arena, and empties it again once
// the arena has gone.
struct Loan {
  explicit Loan(std::string* scratch)
      : scratch(scratch != nullptr && MarkdownDocument::scratchUsed(scratch->capacity()) > 0 ? scratch : nullptr) {
    if (this->scratch != nullptr) this->scratch->clear();
  }
  Loan(const Loan&) = delete;
  Loan& operator=(const Loan&) = delete;
  ~Loan() {
    if (scratch != nullptr) scratch->clear();
  }

  std::string* scratch;
};

std::size_t MarkdownDocument::scratchUsed(std::size_t capacity) {
  return MarkdownParseArena::firstChunksWithin(capacity);
}

std::optional<MarkdownDocument> MarkdownDocument::parse(std::string_view source, const MarkdownParseLimits& limits,
                                                        std::string* scratch) {
  if (!limits.admits(source)) return std::nullopt;
  prepareParser();
  const Loan loan(scratch);  // outlives the budget's arena
  ParseBudget budget{limits.maximumParserBytes, loan.scratch,
                     ThreadClock::now() + std::chrono::duration_cast<ThreadClock::duration>(limits.maximumParseTime)};
  cmark_node* root = parseWithin(budget, source);
  if (!root) return std::nullopt;
  struct Detach {
    ~Detach() { tBudget = nullptr; }
  } detach;

  MarkdownDocument document;
  document.nodes_.reserve(budget.liveNodes + budget.liveNodes / 16 + 16);  // table bodies are ours
  document.strings_.reserve(source.size());
  // The parser's nodes, nearly all of which become ours, are faulted in:
  // many on another thread as they are written (see append), a few at once.
  if (const std::size_t bytes = document.nodes_.capacity() * sizeof(Node);
      bytes >= platform::memory::FillAheadInBackground::smallestInBackground)
    platform::memory::preferLargePages(document.nodes_.data(), bytes);
  else
    platform::memory::prepareForFilling(document.nodes_.data(), budget.liveNodes * sizeof(Node));
  platform::memory::preferLargePages(document.strings_.data(), document.strings_.capacity());
  const std::uint64_t maximumTextBytes =
      std::max<std::uint64_t>(limits.textFloorBytes, limits.maximumTextPerSourceByte * source.size());
  // The tree is read through the same budget.
  if (!MarkdownTreeBuilder(document, maximumTextBytes).build(root)) return std::nullopt;
  return document;
}

std::string_view MarkdownDocument::literal(NodeID id) const {
  const Node& n = nodes_[id];
  return std::string_view(strings_).substr(n.literalOffset, n.literalLength);
}

std::optional<std::string_view> MarkdownDocument::destination(NodeID id) const {
  if (nodes_[id].literalLength == 0) return std::nullopt;
  return literal(id);
}

std::optional<std::string_view> MarkdownDocument::title(NodeID id) const {
  const Node& n = nodes_[id];
  if (n.extra.length == 0) return std::nullopt;
  return std::string_view(strings_).substr(n.extra.offset, n.extra.length);
}

std::optional<std::string_view> MarkdownDocument::info(NodeID id) const { return title(id); }

std::string MarkdownDocument::plainText(NodeID id) const {
  std::string out;
  walk(
      id,
      [&](NodeID n) {
        switch (nodes_[n].kind) {
          case Kind::text:
          case Kind::inlineHTML: out += literal(n); break;
          case Kind::inlineCode:
            out += '`';
            out += literal(n);
            out += '`';
            break;
          case Kind::softBreak: out += ' '; break;
          case Kind::lineBreak: out += '\n'; break;
          default: break;
        }
        return true;
      },
      [](NodeID) {});
  return out;
}

}  // namespace orvane
