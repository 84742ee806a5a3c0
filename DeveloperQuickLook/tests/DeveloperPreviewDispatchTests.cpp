/*
 * Renders small files from a temporary folder and checks the page or the error that results, first
 * through render() and finally through the preview provider. Pages are judged by their title,
 * badge and fragments of HTML, failures by the kind of RenderError or by a FileError. Each test
 * has its own folder; the provider test also reads process-wide access counters, so it compares
 * them with values taken at its start.
 */
#include <gtest/gtest.h>

#include "DeveloperQuickLook/DeveloperPreviewProvider.hpp"
#include "DeveloperQuickLook/DeveloperPreviewRenderer.hpp"
#include "PageTesting.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Files/SecurityScope.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using namespace orvane::DeveloperPreviewRenderer;
using pagetest::bodyOf;
using pagetest::headerOf;
using Kind = RenderError::Kind;

namespace {
std::string badgeOf(const DeveloperPreviewDocument& document) {
  const std::string header = headerOf(document.html);
  // 18 is the length of "<span class=badge>", so start is the first character of the text. The
  // search for "</span>" begins at the top of the header, so the badge must be the first span
  // closed there.
  const auto start = header.find("<span class=badge>") + 18;
  return header.substr(start, header.find("</span>") - start);
}
}  // namespace

TEST(DeveloperPreviewDispatch, ChoosesThePageByExtension) {
  orvane::testing::TemporaryDirectory folder;
  // Every file gets the same content, so only the name can decide the badge. "data.JSON" and
  // "t.Tsv" cover mixed case, and "Makefile" a name without an extension.
  const std::pair<const char*, const char*> cases[] = {
      {"data.JSON", "JSON"}, {"t.csv", "CSV"},   {"t.Tsv", "TSV"},   {"app.log", "LOG"},  {"c.yaml", "YAML"},
      {"c.yml", "YAML"},     {"c.toml", "TOML"}, {"x.xml", "XML"},   {"notes.txt", "TXT"}, {"Makefile", "TEXT"},
      {"main.swift", "SWIFT"},
  };
  for (const auto& [name, badge] : cases) {
    const auto document = render(folder.write(name, "{\"k\": 1}\n"));
    EXPECT_EQ(badgeOf(document), badge) << name;
    EXPECT_EQ(document.title, name);
  }
  EXPECT_NE(render((folder / "data.JSON")).html.find("<div class=tree>"), std::string::npos);
}

TEST(DeveloperPreviewDispatch, SizeLimitComesBeforeParsing) {
  orvane::testing::TemporaryDirectory folder;
  // Two brackets and maximumDataBytes - 2 spaces make exactly the limit, which is still accepted.
  std::string exact = "[" + std::string(maximumDataBytes - 2, ' ') + "]";
  EXPECT_NO_THROW(render(folder.write("exact.json", exact)));
  // One more space keeps the JSON valid, so only the size can cause the error.
  exact.insert(1, " ");
  EXPECT_EQ(pagetest::renderErrorOf([&] { render(folder.write("over.json", exact)); }), Kind::tooLarge);
  EXPECT_EQ(pagetest::renderErrorOf([&] { render(folder.write("bad.json", "[1,]")); }), Kind::malformedJSON);
  // The same limit for every text page.
  std::string table(maximumDataBytes, 'x');
  EXPECT_NO_THROW(render(folder.write("exact.csv", table)));
  table += '\n';
  for (const char* name : {"over.csv", "over.log", "over.txt"})
    EXPECT_EQ(pagetest::renderErrorOf([&] { render(folder.write(name, table)); }), Kind::tooLarge) << name;
}

// The UTF-16 sample contains zero bytes, so its length is given explicitly: 2 for the mark and 2
// for each of the 5 letters make 12.
TEST(DeveloperPreviewDispatch, DecodesTextBeforeChoosingThePage) {
  orvane::testing::TemporaryDirectory folder;
  // UTF-8 mark dropped: the first heading is clean.
  EXPECT_NE(render(folder.write("bom.csv", "\xEF\xBB\xBFname,n\nx,1\n")).html.find("<th></th><th>name</th>"),
            std::string::npos);
  // UTF-16 with its mark, and Windows-1252 of even length.
  EXPECT_NE(render(folder.write("wide.log", std::string("\xFF\xFE" "E\0R\0R\0O\0R\0", 12))).html.find(
                "<tr class='error'><td class=ln>1</td><td><code>ERROR</code>"),
            std::string::npos);
  // These four bytes would also pair up as two UTF-16 units, so the test shows that they are read
  // as "café" instead.
  EXPECT_NE(render(folder.write("latin.txt", "caf\xE9")).html.find("<code>caf\xC3\xA9</code>"), std::string::npos);
  // Bytes no encoding of the chain accepts.
  EXPECT_EQ(pagetest::renderErrorOf([&] { render(folder.write("binary.txt", "\xFF\x81\x00")); }),
            Kind::unsupportedEncoding);
}

TEST(DeveloperPreviewDispatch, DatabasesAndFontsAreNeverReadAsText) {
  orvane::testing::TemporaryDirectory folder;
  // The content is readable text, so an error here shows that the extension alone chose the
  // database or font reader.
  EXPECT_EQ(pagetest::renderErrorOf([&] { render(folder.write("notes.db", "plain text")); }), Kind::invalidDatabase);
  EXPECT_EQ(pagetest::renderErrorOf([&] { render(folder.write("notes.TTF", "plain text")); }),
            Kind::unsupportedEncoding);
  // A path that cannot be read as a file gives the file layer's error, not a RenderError.
  EXPECT_THROW(render((folder / "missing.json")), platform::FileError);
  EXPECT_THROW(render(folder.path()), platform::FileError);  // a folder named like nothing in particular
}

TEST(DeveloperPreviewDispatch, NamesThatAreNotUTF8AreRepairedInThePage) {
  orvane::testing::TemporaryDirectory folder;
  for (const char* name : {"caf\xE9.txt", "caf\xE9.json"}) {
    const auto document = render(folder.write(name, "[1]"));
    // The byte at index 3 is not valid UTF-8 on its own. The title must show the three-byte
    // replacement character U+FFFD in its place.
    EXPECT_EQ(document.title, std::string(name).replace(3, 1, "\xEF\xBF\xBD"));
    EXPECT_TRUE(platform::text::isValidUTF8(document.html)) << name;
  }
}

TEST(DeveloperPreviewProvider, AnswersWithOnePageOrTheError) {
  orvane::testing::TemporaryDirectory folder;
  const auto path = folder.write("config.yaml", "name: <x>\n");
  // Both counts are taken before the first request, so that accesses by earlier tests do not
  // matter.
  const long started = platform::SecurityScopedAccess::startedCount();
  const long active = platform::SecurityScopedAccess::activeCount();

  DeveloperPreviewProvider provider;
  auto reply = platform::requestPreview(provider, {path});
  EXPECT_EQ(reply.title, "config.yaml");
  EXPECT_EQ(reply.contentType(), "text/html");
  EXPECT_EQ(reply.contentSize(), (platform::PreviewContentSize{940, 740}));
  // The provider must pass on the page exactly as render() makes it.
  EXPECT_EQ(reply.data(), render(path).html);
  EXPECT_EQ(reply.stringEncoding, platform::StringEncoding::utf8);
  EXPECT_TRUE(reply.attachments.empty());

  try {
    platform::requestPreview(provider, {folder.write("broken.json", "{")});
    // Without this line the test would pass silently if the request did not throw.
    ADD_FAILURE() << "no error";
  } catch (const RenderError& error) {
    EXPECT_EQ(error.kind(), Kind::malformedJSON);
  }
  EXPECT_THROW(platform::requestPreview(provider, {(folder / "gone.csv")}), platform::FileError);
  // Three requests were made: one good, one malformed and one for a missing file. Each starts an
  // access, and the unchanged active count shows that the two failures ended theirs as well.
  EXPECT_EQ(platform::SecurityScopedAccess::startedCount(), started + 3);
  EXPECT_EQ(platform::SecurityScopedAccess::activeCount(), active);
}
