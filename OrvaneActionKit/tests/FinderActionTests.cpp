/*
 * Pins the contract of the action enum, its classifier predicates, the modifier key set and the
 * action context with its JSON form. Names and ordinals come first, since the classifier test
 * identifies actions by ordinal. The set tests establish how modifiers compare and convert before
 * the context tests embed them. Those then cover path order, equality, round trips and, last,
 * input that decoding must refuse with a DecodingError.
 */
#include <gtest/gtest.h>

#include "OrvaneActionKit/FinderAction.hpp"
#include "OrvaneActionKit/FinderActionContext.hpp"

using namespace orvane;
namespace json = platform::json;

// Both the spelling and the position of an action are fixed here: 48 cases run from 0 to 47, so
// inserting one in the middle shifts later ordinals and breaks these checks.
TEST(FinderAction, NamesAndOrder) {
  EXPECT_EQ(allCases<FinderAction>().size(), 48u);
  EXPECT_EQ(rawValue(FinderAction::openInDefaultTerminal), "openInDefaultTerminal");
  EXPECT_EQ(static_cast<int>(FinderAction::openInAppleTerminal), 4);
  EXPECT_EQ(static_cast<int>(FinderAction::openSecureItems), 47);
  EXPECT_EQ(fromRawValue<FinderAction>("compressWithKeka"), FinderAction::compressWithKeka);
  // Lookup by name is case-sensitive and yields an empty optional, not an exception, when nothing
  // matches.
  EXPECT_EQ(fromRawValue<FinderAction>("OpenSearchHere"), std::nullopt);
  for (auto action : allCases<FinderAction>()) EXPECT_EQ(fromRawValue<FinderAction>(rawValue(action)), action);
}

TEST(FinderAction, Classifiers) {
  std::string terminal, shelf, image, archive, extraction;
  for (auto a : allCases<FinderAction>()) {
    // The space after each number keeps the joined string unambiguous, so 2 and 3 cannot read as
    // 23.
    const auto i = std::to_string(static_cast<int>(a)) + " ";
    if (isTerminalAction(a)) terminal += i;
    if (isFileShelfAction(a)) shelf += i;
    if (isImageAction(a)) image += i;
    if (isArchiveAction(a)) archive += i;
    if (isExtractionAction(a)) extraction += i;
  }
  EXPECT_EQ(terminal, "3 4 5 6 7 8 9 10 11 ");
  EXPECT_EQ(shelf, "22 23 ");
  EXPECT_EQ(image, "24 25 26 27 ");
  EXPECT_EQ(archive, "30 31 32 33 34 ");
  // Ordinal 30 is an archive action but not an extraction, so the two predicates are not
  // interchangeable.
  EXPECT_EQ(extraction, "31 32 33 34 ");
}

TEST(FinderModifierKeys, SetAlgebra) {
  using K = FinderModifierKeys;
  K keys{K::command, K::shift};
  // The raw value is the union of the members' bits, here 1 and 4.
  EXPECT_EQ(keys.rawValue, 5);
  // Inserting reports whether the set changed, together with the member concerned; a repeat gives
  // false and leaves the set as it was.
  EXPECT_EQ(keys.insert(K::command), std::make_pair(false, K::command));
  EXPECT_EQ(keys.insert(K::option).first, true);
  EXPECT_EQ(keys.remove(K::control), std::nullopt);
  // Removal returns only the part that was present: control is not in the set, so asking for shift
  // and control gives back shift alone.
  EXPECT_EQ(keys.remove(K{K::shift, K::control}), K::shift);
  // Updating returns the previous member, so the first call finds nothing and the second finds the
  // control just added.
  EXPECT_EQ(keys.update(K::control), std::nullopt);
  EXPECT_EQ(keys.update(K::control), K::control);
  EXPECT_EQ(keys, (K{K::command, K::option, K::control}));
  EXPECT_TRUE(K::command.isSubset(keys));
  EXPECT_TRUE(keys.isSuperset(K{K::command, K::option}));
  EXPECT_TRUE(keys.isDisjoint(K::shift));
  // Command is in both operands and drops out; option, control and shift are each in one and
  // remain.
  EXPECT_EQ(keys.symmetricDifference(K{K::command, K::shift}), (K{K::option, K::control, K::shift}));
  EXPECT_EQ(keys.subtracting(K::option), (K{K::command, K::control}));
  EXPECT_TRUE(K().isEmpty());
  // Unnamed bits are kept and survive the JSON form.
  const K sixteen(std::uint8_t{16});
  EXPECT_NE(sixteen, K());
  EXPECT_EQ(finderModifierKeysFromJSON(toJSON(sixteen)), sixteen);
}

TEST(FinderActionContext, RelevantPathsAndEquality) {
  FinderActionContext context{.selection = {"/a", "/b"}, .source = FinderActionContext::Source::itemsContextMenu};
  EXPECT_EQ(context.relevantPaths(), (std::vector<std::string>{"/a", "/b"}));
  context.target = "/a";
  // The target goes in front of the selection and is not deduplicated, so "/a" appears twice.
  EXPECT_EQ(context.relevantPaths(), (std::vector<std::string>{"/a", "/a", "/b"}));

  FinderActionContext a{.selection = {"/x"}, .options = {{"k1", "true"}, {"k2", "false"}}};
  // Options compare by content, whatever order they were written in.
  FinderActionContext b{.selection = {"/x"}, .options = {{"k2", "false"}, {"k1", "true"}}};
  EXPECT_EQ(a, b);
  b.selection = {"/caf\xC3\xA9"};
  a.selection = {"/cafe\xCC\x81"};
  EXPECT_EQ(a, b);  // canonically equivalent spellings
  a.selection = {"/1", "/2"};
  b.selection = {"/2", "/1"};
  // Selection order, unlike option order, is part of equality.
  EXPECT_NE(a, b);
}

TEST(FinderActionContext, JSONRoundTripAndAbsentTarget) {
  FinderActionContext context{.selection = {"/a"},
                              .source = FinderActionContext::Source::toolbar,
                              .modifiers = FinderModifierKeys(std::uint8_t{16}),
                              .options = {{"selectionAllImages", "true"}}};
  const auto encoded = context.toJSON();
  // An absent target leaves its key out, yet decoding also accepts an explicit null as absent.
  EXPECT_FALSE(encoded.contains("target"));
  EXPECT_EQ(FinderActionContext::fromJSON(encoded), context);

  auto withNull = encoded;
  withNull["target"] = nullptr;
  EXPECT_EQ(FinderActionContext::fromJSON(withNull), context);

  context.target = "/dir";
  EXPECT_EQ(FinderActionContext::fromJSON(json::parse(json::encode(context.toJSON()))), context);
}

TEST(FinderActionContext, StrictDecodingRejects) {
  const char* valid = R"({"selection":["/a"],"source":"toolbar","modifiers":1,"options":{}})";
  // The baseline must decode, otherwise the documents below could be refused for a reason other
  // than the one noted beside them.
  ASSERT_NO_THROW(FinderActionContext::fromJSON(json::parse(valid)));
  const char* rejected[] = {
      R"({"selection":["/a"],"source":"toolbar","modifiers":1})",                          // no options
      R"({"source":"toolbar","modifiers":1,"options":{}})",                                // no selection
      R"({"selection":["/a"],"source":"Toolbar","modifiers":1,"options":{}})",             // unknown source
      R"({"selection":["/a"],"source":"toolbar","modifiers":300,"options":{}})",           // out of range
      R"({"selection":["/a"],"source":"toolbar","modifiers":1.5,"options":{}})",           // fractional
      R"({"selection":["/a"],"source":"toolbar","modifiers":true,"options":{}})",          // bool
      R"({"selection":["/a"],"source":"toolbar","modifiers":"1","options":{}})",           // string
      R"({"selection":["/a"],"source":"toolbar","modifiers":1,"options":{"k":true}})",     // non-string option
      R"({"selection":"/a","source":"toolbar","modifiers":1,"options":{}})",               // selection not a list
      R"({"target":7,"selection":["/a"],"source":"toolbar","modifiers":1,"options":{}})",  // target not text
      R"({"selection":["/a"],"source":null,"modifiers":1,"options":{}})",                  // null required
  };
  for (const char* document : rejected)
    EXPECT_THROW(FinderActionContext::fromJSON(json::parse(document)), json::DecodingError) << document;
  EXPECT_THROW(finderActionFromJSON(json::parse("\"Ping\"")), json::DecodingError);
}
