/*
 * Pins down the JSON form of a request: what encoding writes, what decoding accepts from the
 * current and the older schema, and how age and schema version are judged. Most tests start from a
 * valid context or record and change one part of it, so a failure points at that part. Fixed
 * identifiers and dates keep the comparisons exact, and everything runs in memory.
 */
#include <gtest/gtest.h>

#include "RequestMailbox/IPCRequest.hpp"

using namespace orvane;
using platform::Date;
using platform::Uuid;
using Json = platform::json::Json;

namespace {

// Written in lower case although encoding gives upper case, so comparing with it also shows that
// case does not matter. The optional is dereferenced unchecked, which needs this text to stay a
// valid identifier.
const Uuid someID = *Uuid::parse("6f1c2b4e-8a3d-4c5e-9f70-112233445566");

// Returns a new context on each call, so a test can change its copy freely. One target and two
// selected items make three paths, enough to tell the two path rules apart.
FinderActionContext sampleContext() {
  FinderActionContext context;
  context.target = "/Users/a/Folder";
  context.selection = {"/Users/a/Folder/x.png", "/Users/a/Folder/y.zip"};
  context.source = FinderActionContext::Source::itemsContextMenu;
  context.modifiers = {FinderModifierKeys::option};
  context.options = {{"destinationPath", "/Users/a/Dest"}};
  return context;
}

// Has no schemaVersion and no context, only a flat list of paths, which is what makes it a schema
// 1 record.
Json legacyObject(std::string_view action) {
  return Json{{"id", "6F1C2B4E-8A3D-4C5E-9F70-112233445566"},
              {"timestamp", 700000000.25},
              {"action", action},
              {"paths", {"/a", "/b", "/c"}}};
}

}  // namespace

TEST(IPCRequest, RoundTripsThroughItsJSONForm) {
  const IPCRequest request(someID, Date{723456789.123456}, FinderAction::copyPaths, sampleContext());
  // Kept as text because the order of keys is checked too. Searching backwards from position 0 can
  // match only at the very start, so the check below works as a prefix test.
  const std::string text = request.encoded();
  EXPECT_EQ(IPCRequest::decode(text), request);
  // Keys in their fixed order; the identifier in upper case.
  EXPECT_EQ(text.rfind("{\"schemaVersion\":2,\"id\":\"6F1C2B4E-8A3D-4C5E-9F70-112233445566\",\"timestamp\":723456789.123456,"
                       "\"action\":\"copyPaths\",\"context\":",
                       0),
            0u)
      << text;
  // The flat list repeats the target and then the selection. The closing brace in the searched
  // text shows that it is the last key.
  EXPECT_NE(text.find(",\"paths\":[\"/Users/a/Folder\",\"/Users/a/Folder/x.png\",\"/Users/a/Folder/y.zip\"]}"),
            std::string::npos)
      << text;
}

TEST(IPCRequest, APathThatIsNotUTF8OrHoldsANulIsRefusedNeverSentAsAnotherPath) {
  // Applies one change to a fresh sample, so each case below differs from a valid request in a
  // single place.
  const auto with = [](auto change) {
    FinderActionContext context = sampleContext();
    change(context);
    return IPCRequest(someID, Date{723456789}, FinderAction::copyPaths, context);
  };
  using namespace std::string_literals;
  // The s suffix keeps the characters after a NUL; a plain literal would become the shorter text
  // "/Users/a/x.txt" and encode without complaint. The bad bytes differ in kind: E9 and C3 start
  // sequences that are not completed, and FF never occurs in UTF-8.
  const std::pair<IPCRequest, std::string> refused[] = {
      {with([](FinderActionContext& c) { c.selection.push_back("/Users/a/caf\xE9.txt"); }),
       R"(the path "/Users/a/caf\xe9.txt" is not valid UTF-8)"},
      {with([](FinderActionContext& c) { c.target = "/Users/\xFF"; }), R"(the path "/Users/\xff" is not valid UTF-8)"},
      {with([](FinderActionContext& c) { c.options["destinationPath"] = "/Dest/\xC3"; }),
       R"(the value of the option "/Dest/\xc3" is not valid UTF-8)"},
      {with([](FinderActionContext& c) { c.selection.push_back("/Users/a/x.txt\0/etc/passwd"s); }),
       R"(the path "/Users/a/x.txt\x00/etc/passwd" holds a NUL character)"},
      {with([](FinderActionContext& c) { c.target = "/Users\0"s; }), R"(the path "/Users\x00" holds a NUL character)"},
      {with([](FinderActionContext& c) { c.options["destinationPath"] = "/Dest\0/x"s; }),
       R"(the value of the option "/Dest\x00/x" holds a NUL character)"},
  };
  for (const auto& [request, why] : refused) {
    try {
      // The constructor took these paths without objection; encoding is the step that refuses
      // them.
      request.encoded();
      // Reached only when nothing was thrown, a case that would otherwise pass unnoticed.
      ADD_FAILURE() << "encoded " << why;
    } catch (const platform::json::EncodingError& error) {
      EXPECT_EQ(std::string(error.what()), "the request is not sent: " + why);
    }
  }
  // Valid UTF-8, decomposed or not, travels byte for byte.
  const IPCRequest valid = with([](FinderActionContext& c) { c.selection = {"/Users/a/cafe\xCC\x81.txt"}; });
  // The bytes CC 81 are a combining accent after a plain "e". They must not be merged into one
  // character, because a path with other bytes names another file.
  EXPECT_NE(valid.encoded().find("\"selection\":[\"/Users/a/cafe\xCC\x81.txt\"]"), std::string::npos);
}

TEST(IPCRequest, ARecordWithANulInAPathOrOptionDoesNotDecode) {
  const std::string head = R"({"id":"5E1F0000-0000-4000-8000-000000000001","timestamp":1,"action":"copyPaths",)";
  const std::string context = R"("context":{"source":"unknown","modifiers":0,)";
  const std::string documents[] = {
      head + context + R"("target":"/a\u0000b","selection":[],"options":{}}})",
      head + context + R"("selection":["/a","/b\u0000"],"options":{}}})",
      head + context + R"("selection":[],"options":{"destinationPath":"\u0000/x"}}})",
      head + context + R"("selection":[],"options":{"k\u0000":"v"}}})",
      head + R"("paths":["/a","/b\u0000c"]})",
  };
  for (const auto& document : documents) {
    try {
      IPCRequest::decode(document);
      ADD_FAILURE() << "decoded " << document;
    } catch (const platform::json::DecodingError& error) {
      EXPECT_EQ(error.kind(), platform::json::DecodingError::Kind::dataCorrupted) << document;
      EXPECT_NE(std::string(error.what()).find("holds a NUL character"), std::string::npos) << error.what();
    }
  }
  // The same head and context decode with an ordinary path, so the failures above come from the
  // NUL and not from some other part, such as the absent target.
  EXPECT_EQ(IPCRequest::decode(head + context + R"("selection":["/a"],"options":{}}})").context().selection,
            std::vector<std::string>{"/a"});
}

TEST(IPCRequest, PathsAreTheSelectionOnlyForBatchRename) {
  const IPCRequest rename(someID, Date{0}, FinderAction::batchRename, sampleContext());
  // The context has a target, yet a batch rename leaves it out: two paths here against three for
  // copyPaths.
  EXPECT_EQ(rename.paths(), sampleContext().selection);
  EXPECT_EQ(platform::json::parse(rename.encoded())["paths"], Json(sampleContext().selection));
  const IPCRequest copy(someID, Date{0}, FinderAction::copyPaths, sampleContext());
  EXPECT_EQ(copy.paths(), sampleContext().relevantPaths());
}

TEST(IPCRequest, ReadsSchemaOneByThePathRule) {
  // The first path becomes the target and the others the selection, so "/a", "/b" and "/c" split
  // into one and two. Reading the paths back joins them in the old order.
  const IPCRequest copy = IPCRequest::fromJSON(legacyObject("copyPaths"));
  EXPECT_EQ(copy.schemaVersion(), 1);
  EXPECT_EQ(copy.context().target, "/a");
  EXPECT_EQ(copy.context().selection, (std::vector<std::string>{"/b", "/c"}));
  EXPECT_EQ(copy.context().source, FinderActionContext::Source::unknown);
  EXPECT_TRUE(copy.context().modifiers.isEmpty());
  EXPECT_TRUE(copy.context().options.empty());
  EXPECT_EQ(copy.paths(), (std::vector<std::string>{"/a", "/b", "/c"}));

  // For a batch rename nothing is split off: the target stays unset and all three paths are
  // selected.
  const IPCRequest rename = IPCRequest::fromJSON(legacyObject("batchRename"));
  EXPECT_EQ(rename.context().target, std::nullopt);
  EXPECT_EQ(rename.context().selection, (std::vector<std::string>{"/a", "/b", "/c"}));

  // The same rule for the flat-path initializer, and with no paths at all.
  EXPECT_EQ(IPCRequest(someID, Date{0}, FinderAction::ping, std::vector<std::string>{"/t", "/s"}).context().target, "/t");
  Json bare = legacyObject("ping");
  bare.erase("paths");
  // A null version is treated like an absent one and means schema 1.
  bare["schemaVersion"] = nullptr;
  const IPCRequest empty = IPCRequest::fromJSON(bare);
  EXPECT_EQ(empty.schemaVersion(), 1);
  EXPECT_EQ(empty.context().target, std::nullopt);
  EXPECT_TRUE(empty.context().selection.empty());

  // A context wins over paths; a lower-case identifier is accepted.
  Json both = legacyObject("copyPaths");
  // The flat list still says "/a", "/b" and "/c", so a result equal to the sample context shows
  // that the list was ignored.
  both["context"] = sampleContext().toJSON();
  both["id"] = "6f1c2b4e-8a3d-4c5e-9f70-112233445566";
  const IPCRequest withContext = IPCRequest::fromJSON(both);
  EXPECT_EQ(withContext.context(), sampleContext());
  EXPECT_EQ(withContext.id(), someID);
}

TEST(IPCRequest, DecodingFailures) {
  const auto mutated = [](auto change) {
    Json object = legacyObject("copyPaths");
    change(object);
    return object;
  };
  // No value is converted to fit: a timestamp or version given as text is refused even if it reads
  // as a number, and 2.5 is not rounded to 2.
  const std::pair<const char*, Json> cases[] = {
      {"missing id", mutated([](Json& o) { o.erase("id"); })},
      {"bad id", mutated([](Json& o) { o["id"] = "not-a-uuid"; })},
      {"missing timestamp", mutated([](Json& o) { o.erase("timestamp"); })},
      {"timestamp as text", mutated([](Json& o) { o["timestamp"] = "700000000"; })},
      {"unknown action", mutated([](Json& o) { o["action"] = "formatDisk"; })},
      {"schema as text", mutated([](Json& o) { o["schemaVersion"] = "2"; })},
      {"fractional schema", mutated([](Json& o) { o["schemaVersion"] = 2.5; })},
      {"paths not strings", mutated([](Json& o) { o["paths"] = Json::array({1}); })},
      {"context not an object", mutated([](Json& o) { o["context"] = "x"; })},
      {"empty object", Json::object()},
      {"not an object", Json::array()},
  };
  for (const auto& [label, object] : cases)
    EXPECT_THROW(IPCRequest::fromJSON(object), platform::json::DecodingError) << label;
  // Broken syntax gives the same exception type as wrong content, so a caller needs only one
  // handler for both.
  EXPECT_THROW(IPCRequest::decode("{\"id\":"), platform::json::DecodingError);
}

TEST(IPCRequest, FreshnessIsStrictlyUnderThreeHundredSecondsEitherWay) {
  const Date now{800000000};
  const IPCRequest request(someID, now, FinderAction::ping, FinderActionContext{});
  // Whole seconds of this size are exact in a double, so 300 tests the limit itself. A negative
  // offset puts the request ahead of the clock, and the same limit holds there.
  const std::pair<double, bool> cases[] = {{0, true}, {299.9, true}, {-299.9, true}, {300, false}, {-300, false}, {1e6, false}};
  for (const auto& [offset, fresh] : cases) EXPECT_EQ(request.isFresh(now.adding(offset)), fresh) << offset;
  EXPECT_TRUE(IPCRequest(someID, Date::now(), FinderAction::ping, FinderActionContext{}).isFresh());
}

TEST(IPCRequest, ValidationRefusesNewerSchemasFirstThenStaleRecords) {
  const Date now{800000000};
  // The constructor takes no version, so the number is changed in the encoded form and read back.
  // This also shows that decoding accepts a newer version and leaves the refusal to validation.
  const auto withSchema = [&](std::int64_t version, Date timestamp) {
    Json object = platform::json::parse(IPCRequest(someID, timestamp, FinderAction::ping, FinderActionContext{}).encoded());
    object["schemaVersion"] = version;
    return IPCRequest::fromJSON(object);
  };
  // Turns a thrown validation error into a value that can be compared, with nullopt for success.
  // Any other exception passes through and fails the test.
  const auto failure = [&](const IPCRequest& request) -> std::optional<IPCRequest::ValidationError> {
    try {
      request.validate(now);
    } catch (const IPCRequest::ValidationError& error) {
      return error;
    }
    return std::nullopt;
  };
  EXPECT_EQ(failure(withSchema(3, now)), IPCRequest::ValidationError::unsupportedSchema(3));
  // This record is both too new and 1000 seconds old; the version is the error that must be
  // reported.
  EXPECT_EQ(failure(withSchema(3, now.adding(-1000))), IPCRequest::ValidationError::unsupportedSchema(3));
  EXPECT_EQ(failure(withSchema(2, now.adding(-300))), IPCRequest::ValidationError::stale());
  // There is no lower limit: 0 and -5 pass like 1 and 2, and only versions above 2 are refused.
  for (std::int64_t version : {2, 1, 0, -5}) EXPECT_EQ(failure(withSchema(version, now)), std::nullopt) << version;
  EXPECT_FALSE(IPCRequest::ValidationError::unsupportedSchema(3) == IPCRequest::ValidationError::unsupportedSchema(4));
}
