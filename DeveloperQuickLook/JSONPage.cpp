// The JSON page: the document as a tree of collapsible sections, objects with
// their keys in code-point order, scalars coloured by kind.
//
// The document is read into a small tree of its own (not a general JSON
// value) so that depth and node count stay bounded and the tree is walked
// with an explicit stack: a hostile file can be millions of levels deep.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "DeveloperQuickLook/DeveloperPreviewPages.hpp"
#include "DeveloperQuickLook/HTMLEscaping.hpp"
#include "Platform/Text.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

constexpr std::string_view badge = "JSON";

struct JSONNode {
  enum class Kind : std::uint8_t { object, array, string, number, null };
  Kind kind;
  std::string key;   // the member's key when the parent is an object
  std::string text;  // a string's value or a number's textual form
  std::vector<std::uint32_t> children;
  std::size_t memberCount = 0;  // also counts members left out by the node cap
};

template <class T>
std::string decimal(T value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Builds the tree from the parser's events. Past the node cap, values are
// still parsed (a malformed tail must fail the page) and counted in their
// parent's size, but no longer stored.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<JSONNode> nodes;
  bool truncated = false;

  bool null() override { return addScalar(JSONNode::Kind::null, {}); }
  // Booleans are shown as the words, in the number colour.
  bool boolean(bool value) override { return addScalar(JSONNode::Kind::number, value ? "true" : "false"); }
  bool number_integer(number_integer_t value) override { return addScalar(JSONNode::Kind::number, decimal(value)); }
  bool number_unsigned(number_unsigned_t value) override { return addScalar(JSONNode::Kind::number, decimal(value)); }
  // Shortest form that reads back as the same double: 2.0 gives 2, 1e100 gives 1e+100.
  bool number_float(number_float_t value, const string_t&) override {
    return addScalar(JSONNode::Kind::number, decimal(value));
  }
  bool string(string_t& value) override { return addScalar(JSONNode::Kind::string, std::move(value)); }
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
  // Adds a value to its parent; false when the value is beyond the cap.
  bool store(JSONNode::Kind kind, std::string text) {
    if (unstoredDepth_ > 0) return false;
    if (!open_.empty()) ++nodes[open_.back()].memberCount;
    if (nodes.size() >= maximumJSONNodes) {
      truncated = true;
      return false;
    }
    const auto index = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(JSONNode{kind, std::move(pendingKey_), std::move(text), {}, 0});
    pendingKey_.clear();
    if (!open_.empty()) nodes[open_.back()].children.push_back(index);
    return true;
  }

  bool addScalar(JSONNode::Kind kind, std::string text) {
    store(kind, std::move(text));
    return true;
  }

  bool startContainer(JSONNode::Kind kind) {
    if (++depth_ > maximumJSONDepth) return false;  // aborts the parse: malformed
    if (unstoredDepth_ > 0 || !store(kind, {})) {
      ++unstoredDepth_;
    } else {
      open_.push_back(static_cast<std::uint32_t>(nodes.size() - 1));
    }
    return true;
  }

  bool endContainer() {
    --depth_;
    if (unstoredDepth_ > 0) {
      --unstoredDepth_;
      return true;
    }
    JSONNode& container = nodes[open_.back()];
    open_.pop_back();
    if (container.kind == JSONNode::Kind::object) sortMembers(container);
    return true;
  }

  // Keys in ascending code-point order (UTF-8 byte order is the same); of
  // members with the same key the last one in the file wins.
  void sortMembers(JSONNode& object) {
    auto& members = object.children;
    std::stable_sort(members.begin(), members.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return nodes[a].key < nodes[b].key; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && nodes[members[i]].key == nodes[members[i + 1]].key) continue;
      members[kept++] = members[i];
    }
    object.memberCount -= members.size() - kept;
    members.resize(kept);
  }

  std::vector<std::uint32_t> open_;  // stored containers being filled
  std::size_t depth_ = 0;
  std::size_t unstoredDepth_ = 0;  // nesting inside a container left out by the cap
  std::string pendingKey_;
};

void appendKeyLabel(std::string& out, const JSONNode& node, const JSONNode* parent, std::size_t index) {
  if (parent == nullptr) return;
  out += "<span class=key>";
  if (parent->kind == JSONNode::Kind::array) {
    out += '[';
    out += decimal(index);
    out += ']';
  } else {
    html::appendEscaped(out, node.key);
  }
  out += "</span>: ";
}

// Appends a scalar whole, or a container's opening; true for a container.
bool appendOpening(std::string& out, const JSONNode& node, const JSONNode* parent, std::size_t index,
                   std::size_t depth) {
  switch (node.kind) {
    case JSONNode::Kind::object:
    case JSONNode::Kind::array: {
      const bool isObject = node.kind == JSONNode::Kind::object;
      out += depth < 2 ? "<details open><summary>" : "<details ><summary>";
      appendKeyLabel(out, node, parent, index);
      out += isObject ? "{ " : "[ ";
      out += decimal(node.memberCount);
      out += isObject ? " }</summary>" : " ]</summary>";
      return true;
    }
    case JSONNode::Kind::null:
      appendKeyLabel(out, node, parent, index);
      out += "<span class=null>null</span>";
      return false;
    case JSONNode::Kind::string:
      appendKeyLabel(out, node, parent, index);
      out += "<span class=string>\"";
      html::appendEscaped(out, node.text);
      out += "\"</span>";
      return false;
    case JSONNode::Kind::number:
      appendKeyLabel(out, node, parent, index);
      out += "<span class=number>";
      html::appendEscaped(out, node.text);
      out += "</span>";
      return false;
  }
  return false;
}

void appendTree(std::string& out, const std::vector<JSONNode>& nodes) {
  struct Frame {
    std::uint32_t node;
    std::size_t next;
    std::size_t depth;
  };
  std::vector<Frame> stack;
  if (appendOpening(out, nodes[0], nullptr, 0, 0)) stack.push_back({0, 0, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const JSONNode& container = nodes[frame.node];
    if (frame.next == container.children.size()) {
      out += "</details>";
      const bool inMemberDiv = stack.size() > 1;
      stack.pop_back();
      if (inMemberDiv) out += "</div>";
      continue;
    }
    const std::size_t index = frame.next++;
    const std::uint32_t child = container.children[index];
    const std::size_t depth = frame.depth + 1;
    out += "<div class=node>";
    if (appendOpening(out, nodes[child], &container, index, depth)) {
      stack.push_back({child, 0, depth});  // `frame` is not used past this point
    } else {
      out += "</div>";
    }
  }
}

}  // namespace

DeveloperPreviewDocument renderJSON(std::string_view text, std::string_view title) {
  // A raw NUL is valid nowhere in JSON, and the parser would take it for the
  // end of the input and accept whatever follows it.
  if (text.find('\0') != std::string_view::npos || !platform::text::isValidUTF8(text))
    throw RenderError(RenderError::Kind::malformedJSON);
  TreeBuilder builder;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception&) {
    parsed = false;
  }
  if (!parsed || builder.nodes.empty()) throw RenderError(RenderError::Kind::malformedJSON);

  std::string out = openPage(badge, title, text.size() * 3);
  if (builder.truncated) out += truncationBanner;
  out += "<div class=tree>";
  appendTree(out, builder.nodes);
  out += "</div>";
  closePage(out);
  return {std::move(out), std::string(title), builder.truncated};
}

}  // namespace orvane::DeveloperPreviewRenderer
