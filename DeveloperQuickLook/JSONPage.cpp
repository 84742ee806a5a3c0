// The JSON page: the document as a tree of collapsible sections, objects with
// their keys in code-point order, scalars coloured by kind.
//
// The document is read into a small tree of its own (not a general JSON
// value) so that depth and node count stay bounded and the tree is walked
// with an explicit stack: a hostile file can be millions of levels deep.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "Platform/Core/HTMLEscaping.hpp"
#include "Platform/Core/LargePages.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

constexpr std::string_view badge = "JSON";
constexpr std::uint32_t none = UINT32_MAX;

// One value of the tree. Keys and texts live in the tree's shared text
// store; children are linked, so a node is small and nothing is allocated
// per value.
struct JSONNode {
  enum class Kind : std::uint8_t { object, array, string, number, null };
  Kind kind;
  std::uint32_t keyOffset = 0, keyLength = 0;    // the member's key when the parent is an object
  std::uint32_t textOffset = 0, textLength = 0;  // a string's value or a number's textual form
  std::uint32_t firstChild = none, lastChild = none, nextSibling = none;
  std::uint32_t memberCount = 0;  // also counts members left out by the node cap (a file holds fewer values than 2^32)
};

struct JSONTree {
  std::vector<JSONNode> nodes;
  std::string store;  // every key and text, back to back

  std::string_view key(const JSONNode& node) const { return {store.data() + node.keyOffset, node.keyLength}; }
  std::string_view text(const JSONNode& node) const { return {store.data() + node.textOffset, node.textLength}; }
};

template <class T>
std::string_view decimal(char (&buffer)[32], T value) {
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// What one value adds to the page besides its escaped key and text: its
// member division with key and value spans, the index of an array element,
// the section and size of a container.
constexpr std::size_t valueMarkup = 76;
constexpr std::size_t indexMarkup = 22;
constexpr std::size_t containerMarkup = 40;

// Builds the tree from the parser's events. Once the page would outgrow its
// budget, values are still parsed (a malformed tail must fail the page) and
// counted in their parent's size, but no longer stored.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TreeBuilder(std::size_t inputSize) {
    tree.nodes.reserve(std::min(maximumJSONPageBytes / valueMarkup, inputSize / 4 + 1));
    tree.store.reserve(inputSize);
  }

  std::size_t pageBytes = 0;  // what the stored values will take on the page

  JSONTree tree;
  bool truncated = false;

  bool null() override { return addScalar(JSONNode::Kind::null, {}); }
  // Booleans are shown as the words, in the number colour.
  bool boolean(bool value) override { return addScalar(JSONNode::Kind::number, value ? "true" : "false"); }
  bool number_integer(number_integer_t value) override {
    char buffer[32];
    return addScalar(JSONNode::Kind::number, decimal(buffer, value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    char buffer[32];
    return addScalar(JSONNode::Kind::number, decimal(buffer, value));
  }
  // Whole numbers as integers (1e5 and 100000.0 give 100000), others in the
  // shortest form that reads back as the same double (1e100 gives 1e+100).
  bool number_float(number_float_t value, const string_t&) override {
    char buffer[32];
    constexpr double exactIntegers = 9007199254740992.0;  // 2^53
    if (value == std::trunc(value) && std::fabs(value) < exactIntegers)
      return addScalar(JSONNode::Kind::number, decimal(buffer, static_cast<std::int64_t>(value)));
    return addScalar(JSONNode::Kind::number, decimal(buffer, value));
  }
  bool string(string_t& value) override { return addScalar(JSONNode::Kind::string, value); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return startContainer(JSONNode::Kind::object); }
  bool key(string_t& value) override {
    pendingKey_ = std::move(value);
    return true;
  }
  bool end_object() override { return endContainer(); }
  bool start_array(std::size_t) override { return startContainer(JSONNode::Kind::array); }
  bool end_array() override { return endContainer(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  std::uint32_t keep(std::string_view text) {
    const auto offset = static_cast<std::uint32_t>(tree.store.size());
    tree.store += text;
    storeFill_.reach(tree.store.data(), tree.store.capacity(), tree.store.size());
    return offset;
  }

  // Adds a value to its parent; false when the value is beyond the cap.
  bool store(JSONNode::Kind kind, std::string_view text) {
    if (unstoredDepth_ > 0) return false;
    auto& nodes = tree.nodes;
    if (!open_.empty()) ++nodes[open_.back()].memberCount;
    const bool keyed = !open_.empty() && nodes[open_.back()].kind == JSONNode::Kind::object;
    const bool container = kind == JSONNode::Kind::object || kind == JSONNode::Kind::array;
    const std::size_t cost = valueMarkup + platform::html::escapedSize(text) + (container ? containerMarkup : 0) +
                             (keyed ? platform::html::escapedSize(pendingKey_) : open_.empty() ? 0 : indexMarkup);
    if (pageBytes + cost > maximumJSONPageBytes) {
      truncated = true;
      return false;
    }
    pageBytes += cost;
    JSONNode node{kind};
    if (keyed) {
      node.keyOffset = keep(pendingKey_);
      node.keyLength = static_cast<std::uint32_t>(pendingKey_.size());
    }
    node.textOffset = keep(text);
    node.textLength = static_cast<std::uint32_t>(text.size());
    const auto index = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(node);
    nodesFill_.reach(nodes.data(), nodes.capacity() * sizeof(JSONNode), nodes.size() * sizeof(JSONNode));
    if (!open_.empty()) {
      JSONNode& parent = nodes[open_.back()];
      if (parent.lastChild == none) {
        parent.firstChild = index;
      } else {
        nodes[parent.lastChild].nextSibling = index;
      }
      parent.lastChild = index;
    }
    return true;
  }

  bool addScalar(JSONNode::Kind kind, std::string_view text) {
    store(kind, text);
    return true;
  }

  bool startContainer(JSONNode::Kind kind) {
    if (++depth_ > maximumJSONDepth) return false;  // aborts the parse: malformed
    if (unstoredDepth_ > 0 || !store(kind, {})) {
      ++unstoredDepth_;
    } else {
      open_.push_back(static_cast<std::uint32_t>(tree.nodes.size() - 1));
    }
    return true;
  }

  bool endContainer() {
    --depth_;
    if (unstoredDepth_ > 0) {
      --unstoredDepth_;
      return true;
    }
    const std::uint32_t container = open_.back();
    open_.pop_back();
    if (tree.nodes[container].kind == JSONNode::Kind::object) sortMembers(container);
    return true;
  }

  // Keys in ascending code-point order (UTF-8 byte order is the same); of
  // members with the same key the last one in the file wins.
  void sortMembers(std::uint32_t object) {
    auto& nodes = tree.nodes;
    members_.clear();
    for (auto child = nodes[object].firstChild; child != none; child = nodes[child].nextSibling)
      members_.push_back(child);
    std::stable_sort(members_.begin(), members_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return tree.key(tree.nodes[a]) < tree.key(tree.nodes[b]);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (i + 1 < members_.size() && tree.key(nodes[members_[i]]) == tree.key(nodes[members_[i + 1]])) continue;
      members_[kept++] = members_[i];
    }
    nodes[object].memberCount -= members_.size() - kept;
    members_.resize(kept);
    JSONNode& parent = nodes[object];
    parent.firstChild = parent.lastChild = none;
    for (const auto member : members_) {
      nodes[member].nextSibling = none;
      if (parent.lastChild == none) {
        parent.firstChild = member;
      } else {
        nodes[parent.lastChild].nextSibling = member;
      }
      parent.lastChild = member;
    }
  }

  platform::memory::FillAhead nodesFill_, storeFill_;
  std::vector<std::uint32_t> open_;  // stored containers being filled
  std::vector<std::uint32_t> members_;
  std::size_t depth_ = 0;
  std::size_t unstoredDepth_ = 0;  // nesting inside a container left out by the cap
  std::string pendingKey_;
};

// `parent` is the kind of the node's container; the root has none.
using ParentKind = std::optional<JSONNode::Kind>;

void appendKeyLabel(std::string& out, const JSONTree& tree, const JSONNode& node, ParentKind parent,
                    std::size_t index) {
  if (!parent) return;
  out += "<span class=key>";
  if (*parent == JSONNode::Kind::array) {
    char buffer[32];
    out += '[';
    out += decimal(buffer, index);
    out += ']';
  } else {
    platform::html::appendEscaped(out, tree.key(node));
  }
  out += "</span>: ";
}

// Appends a scalar whole, or a container's opening; true for a container.
bool appendOpening(std::string& out, const JSONTree& tree, const JSONNode& node, ParentKind parent,
                   std::size_t index, std::size_t depth) {
  switch (node.kind) {
    case JSONNode::Kind::object:
    case JSONNode::Kind::array: {
      const bool isObject = node.kind == JSONNode::Kind::object;
      char buffer[32];
      out += depth < 2 ? "<details open><summary>" : "<details ><summary>";
      appendKeyLabel(out, tree, node, parent, index);
      out += isObject ? "{ " : "[ ";
      out += decimal(buffer, node.memberCount);
      out += isObject ? " }</summary>" : " ]</summary>";
      return true;
    }
    case JSONNode::Kind::null:
      appendKeyLabel(out, tree, node, parent, index);
      out += "<span class=null>null</span>";
      return false;
    case JSONNode::Kind::string:
      appendKeyLabel(out, tree, node, parent, index);
      out += "<span class=string>\"";
      platform::html::appendEscaped(out, tree.text(node));
      out += "\"</span>";
      return false;
    case JSONNode::Kind::number:
      appendKeyLabel(out, tree, node, parent, index);
      out += "<span class=number>";
      platform::html::appendEscaped(out, tree.text(node));
      out += "</span>";
      return false;
  }
  return false;
}

// A container being written: what is left of it, and what its children need
// of it (a container's own node is not read again once it is opened).
struct Frame {
  std::uint32_t node;
  JSONNode::Kind kind;
  std::uint32_t next;  // the next child to write
  std::size_t index;   // its position among the children
  std::size_t depth;
};

// The page is several times the size of the tree, and both at once made the
// largest page's peak: the tree is given back as the page passes it. Nodes
// come in document order and keep their texts in that order, and an array's
// children are written in order, so every node below the returned one is
// written and never read again: the first child still to come of each array
// on the stack, and the first member of each object on the stack (whose
// members are written in key order, not in document order).
std::uint32_t firstStillNeeded(const std::vector<Frame>& stack, std::uint32_t count) {
  std::uint32_t first = count;
  for (const Frame& frame : stack)
    first = std::min(first, frame.kind == JSONNode::Kind::array ? frame.next : frame.node + 1);
  return first;
}

void releaseWritten(JSONTree& tree, std::uint32_t firstNeeded) {
  auto& nodes = tree.nodes;
  platform::memory::release(nodes.data(), std::size_t{firstNeeded} * sizeof(JSONNode));
  if (firstNeeded >= nodes.size()) return;
  const JSONNode& first = nodes[firstNeeded];
  platform::memory::release(tree.store.data(), first.keyLength > 0 ? first.keyOffset : first.textOffset);
}

void appendTree(std::string& out, JSONTree& tree) {
  constexpr std::size_t releaseEvery = 4u << 20;  // bytes of page
  const auto& nodes = tree.nodes;
  const auto count = static_cast<std::uint32_t>(nodes.size());
  platform::memory::FillAhead pageFill;
  std::size_t nextRelease = out.size() + releaseEvery;
  std::vector<Frame> stack;
  if (appendOpening(out, tree, nodes[0], std::nullopt, 0, 0))
    stack.push_back({0, nodes[0].kind, nodes[0].firstChild, 0, 0});
  while (!stack.empty()) {
    pageFill.reach(out.data(), out.capacity(), out.size());
    if (out.size() >= nextRelease) {
      releaseWritten(tree, firstStillNeeded(stack, count));
      nextRelease = out.size() + releaseEvery;
    }
    Frame& frame = stack.back();
    if (frame.next == none) {
      out += "</details>";
      const bool inMemberDiv = stack.size() > 1;
      stack.pop_back();
      if (inMemberDiv) out += "</div>";
      continue;
    }
    const JSONNode::Kind container = frame.kind;
    const std::uint32_t child = frame.next;
    const std::size_t index = frame.index++;
    const std::size_t depth = frame.depth + 1;
    frame.next = nodes[child].nextSibling;
    out += "<div class=node>";
    if (appendOpening(out, tree, nodes[child], container, index, depth)) {
      // `frame` is not used past this point.
      stack.push_back({child, nodes[child].kind, nodes[child].firstChild, 0, depth});
    } else {
      out += "</div>";
    }
  }
}

// Reads the document's tree; throws RenderError (malformedJSON).
void readTree(TreeBuilder& builder, std::string_view text) {
  // A raw NUL is valid nowhere in JSON, and the parser would take it for the
  // end of the input and accept whatever follows it.
  if (text.find('\0') != std::string_view::npos || !platform::text::isValidUTF8(text))
    throw RenderError(RenderError::Kind::malformedJSON);
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception&) {
    parsed = false;
  }
  if (!parsed || builder.tree.nodes.empty()) throw RenderError(RenderError::Kind::malformedJSON);
}

DeveloperPreviewDocument pageOf(TreeBuilder& builder, std::string_view title) {
  // Pages run to several times their document; reserving once avoids
  // copying tens of MB as the page grows.
  std::string out = openPage(badge, title, builder.pageBytes + 256);
  if (builder.truncated) out += truncationBanner;
  out += "<div class=tree>";
  appendTree(out, builder.tree);
  out += "</div>";
  closePage(out);
  return {std::move(out), std::string(title), builder.truncated};
}

}  // namespace

DeveloperPreviewDocument renderJSON(std::string_view text, std::string_view title) {
  TreeBuilder builder(text.size());
  readTree(builder, text);
  return pageOf(builder, title);
}

DeveloperPreviewDocument renderJSONTakingOver(std::string&& text, std::string_view title) {
  TreeBuilder builder(text.size());
  readTree(builder, text);
  std::string().swap(text);
  return pageOf(builder, title);
}

}  // namespace orvane::DeveloperPreviewRenderer
