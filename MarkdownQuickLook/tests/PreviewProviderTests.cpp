// The preview provider: branch choice, the Markdown file limits, decoding,
// and which images become attachments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MarkdownQuickLook/MarkdownAttachmentResolver_p.hpp"
#include "MarkdownQuickLook/PreviewError.hpp"
#include "MarkdownQuickLook/PreviewProvider.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Files/FileData.hpp"
#include "Platform/Files/SecurityScope.hpp"
#include "Platform/System/Log.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace orvane {
namespace {

using testing::TemporaryDirectory;

// Writes real files into a temporary folder and asks the provider, or the attachment resolver
// directly, for the result. The PNG helpers build images whose stated pixel size and file size can
// be set separately, so each limit can be reached alone. Provider tests look at the reply, the
// error and the log, while the fixture tests look at which images are delivered and under which
// identifiers. Identifiers follow the order of the sources, so a gap in the numbers shows which
// image was refused.
void write(const std::string& path, std::string_view bytes) {
  // Lets a test name a file in a folder that does not exist yet, such as `docs/sub/b.png`.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a preview reads it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The CRC-32 that PNG chunks carry, computed bit by bit with the reflected polynomial. It starts
// from all ones and is inverted at the end, as the format requires.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // `0 - (crc & 1)` is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// PNG stores its numbers with the high byte first: 10,000, or 0x2710, becomes 00 00 27 10.
std::string bigEndian(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// The length counts the body alone, while the checksum covers the type and the body.
std::string chunk(std::string_view type, std::string_view body) {
  std::string typed = std::string(type) + std::string(body);
  return bigEndian(static_cast<std::uint32_t>(body.size())) + typed + bigEndian(crc32(typed));
}

// A PNG whose header states `width` x `height` (its pixels are not all
// there: the size probe reads only the header), padded to `size` bytes.
std::string png(std::uint32_t width, std::uint32_t height, std::size_t size = 0) {
  // The binary pieces are given with their lengths, because some contain NUL bytes at which a
  // plain literal would be cut off.
  std::string data = std::string("\x89PNG\r\n\x1a\n", 8) +
                     chunk("IHDR", bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
                     chunk("IDAT", std::string("\x78\x9c\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01", 12)) +
                     chunk("IEND", "");
  // Padding goes after the end chunk and the data is never shortened, so the default size of 0
  // leaves the image as it is.
  if (data.size() < size) data.resize(size, '\0');
  return data;
}

platform::QLPreviewReply preview(const std::string& path) {
  PreviewProvider provider;
  return platform::requestPreview(provider, {path});
}

// Runs `f` and hands back the `PreviewError` it throws. Another exception type passes through and
// fails the test.
template <class F>
PreviewError previewError(F&& f) {
  try {
    f();
  } catch (const PreviewError& error) {
    return error;
  }
  ADD_FAILURE() << "no PreviewError";
  // The failure is already recorded. This value is returned just so that the caller has an error
  // to inspect.
  return PreviewError::unsupportedEncoding();
}

TEST(PreviewProvider, MarkdownSizeLimitIsExactlyTwelveMebibytes) {
  TemporaryDirectory folder;
  // 12 × 1024 × 1024 = 12,582,912 bytes. A file of exactly this size is rendered, and one more
  // byte is refused.
  std::string exact(12'582'912, 'a');
  write(folder / "exact.md", exact);
  auto reply = preview(folder / "exact.md");
  EXPECT_EQ(reply.title, "exact.md");
  EXPECT_EQ(reply.contentType(), "text/html");
  EXPECT_EQ(reply.contentSize(), (platform::PreviewContentSize{900, 720}));
  EXPECT_TRUE(reply.data().ends_with("</html>"));
  EXPECT_EQ(reply.stringEncoding, platform::StringEncoding::utf8);

  write(folder / "over.md", exact + "a");
  // Taken before the failing call, so that the comparison below shows that access to the file is
  // given up when an exception leaves the provider.
  long active = platform::SecurityScopedAccess::activeCount();
  auto error = previewError([&] { preview(folder / "over.md"); });
  EXPECT_EQ(error.kind(), PreviewError::Kind::fileTooLarge);
  EXPECT_EQ(error.limit(), 12'582'912);
  EXPECT_STREQ(error.what(), "This Markdown file is larger than the 12 MB preview limit.");
  EXPECT_EQ(platform::SecurityScopedAccess::activeCount(), active);
}

TEST(PreviewProvider, DecodingAndItsFailure) {
  TemporaryDirectory folder;
  // The literal is split because the letters of `caf` are hex digits and would be read as part of
  // the `\xBF` escape. The mark settles the encoding as UTF-8, and the lone 0xE9 is not valid
  // there, so decoding fails.
  write(folder / "bom.md", "\xEF\xBB\xBF" "caf\xE9");
  auto error = previewError([&] { preview(folder / "bom.md"); });
  EXPECT_STREQ(error.what(), "Orvane could not read the text encoding of this Markdown file.");
  // Without the mark the same bytes fall through to Windows-1252; even length, no NULs: not UTF-16.
  write(folder / "cp1252.md", "caf\xE9");
  EXPECT_NE(preview(folder / "cp1252.md").data().find("<p>caf\xC3\xA9</p>"), std::string::npos);
  // Little-endian UTF-16: the two-byte mark, then `#`, a space and `x` with a NUL after each, 8
  // bytes in all.
  write(folder / "utf16.md", std::string("\xFF\xFE" "#\0 \0x\0", 8));
  EXPECT_NE(preview(folder / "utf16.md").data().find("<h1 id=\"x\">x</h1>"), std::string::npos);
  EXPECT_THROW(preview(folder / "missing.md"), platform::FileError);
}

TEST(PreviewProvider, BranchIsChosenByNameAlone) {
  TemporaryDirectory folder;
  // The content begins like a ZIP archive, but the extension decides and a Markdown page comes
  // back.
  write(folder / "x.md", std::string("PK\x03\x04", 4) + "# not an archive");
  EXPECT_NE(preview(folder / "x.md").data().find("MARKDOWN"), std::string::npos);

  write(folder / "x.zip", "# not a zip");
  // Has to exist before the preview is requested, or the messages would not be captured.
  platform::LogCapture log;
  EXPECT_ANY_THROW(preview(folder / "x.zip"));
  EXPECT_TRUE(log.contains("Archive preview requested: x.zip"));
  EXPECT_TRUE(log.contains("Archive preview failed: "));
  EXPECT_FALSE(log.contains("Archive preview ready"));
}

TEST(PreviewProvider, NamesThatAreNotUTF8AreRepairedInThePage) {
  TemporaryDirectory folder;
  write(folder / "caf\xE9.md", "# Hi");
  // An empty ZIP archive: its end record alone.
  write(folder / "caf\xE9.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  for (const char* name : {"caf\xE9.md", "caf\xE9.zip"}) {
    auto reply = preview(folder / name);
    // Index 3 is the byte after `caf`. That one invalid byte becomes the three bytes of U+FFFD in
    // the title.
    EXPECT_EQ(reply.title, std::string(name).replace(3, 1, "\xEF\xBF\xBD"));
    EXPECT_TRUE(platform::text::isValidUTF8(reply.data())) << name;
  }
}

// The document lives in `docs`, one level below the temporary root, so a file placed directly in
// the root lies outside the document's folder. The tests use this to check that images from
// outside are not delivered.
class Attachments : public ::testing::Test {
 protected:
  // Numbers the sources from 1 in the order given, so the third source is `orvane-image-3` whether
  // or not the ones before it are delivered.
  std::map<std::string, platform::QLPreviewReplyAttachment> resolve(const std::vector<std::string>& sources,
                                                                    MarkdownAttachmentLimits limits = {}) {
    std::vector<MarkdownPreviewAttachment> list;
    for (const auto& source : sources)
      list.push_back({"orvane-image-" + std::to_string(list.size() + 1), source});
    return resolveMarkdownAttachments(list, docs / "doc.md", limits);
  }
  std::vector<std::string> delivered(const std::vector<std::string>& sources, MarkdownAttachmentLimits limits = {}) {
    std::vector<std::string> names;
    for (const auto& [identifier, attachment] : resolve(sources, limits)) names.push_back(identifier);
    // The map orders identifiers as text, which puts `orvane-image-10` before `orvane-image-2`.
    // Sorting by length first gives the numeric order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
  }
  // Must stay declared before `docs`, whose initializer uses it. Members are initialized in the
  // order of their declaration.
  TemporaryDirectory root;
  struct Docs {
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
  } docs{root / "docs"};
};

TEST_F(Attachments, PlaceKindAndPixelChecks) {
  write(docs / "doc.md", "");
  write(docs / "a.png", png(10, 10));
  // 10,000 × 5,000 is 50,000,000 pixels and is accepted. The next image has one more row,
  // 50,010,000 pixels, and is refused.
  write(docs / "sub/b.png", png(10'000, 5'000));
  write(docs / "big.png", png(10'000, 5'001));
  write(docs / "notes.txt", "text");
  write(docs / "broken.png", "not a png");
  write(root / "secret.png", png(1, 1));
  // `link.png` and `up` lead out of the document's folder, while `inside.png` is a link that stays
  // in it. Only the last may be followed.
  std::filesystem::create_symlink(root / "secret.png", docs / "link.png");
  std::filesystem::create_symlink(root.path(), docs / "up");
  std::filesystem::create_symlink("a.png", docs / "inside.png");

  // Sources 1, 2, 11 and 14 survive. The eighth is an absolute path whose first slash is
  // percent-encoded, and the ninth climbs out through encoded dots, so both must be checked after
  // decoding. In the fourteenth, the query and fragment are ignored when the file is looked up.
  auto result = resolve({"a.png", "sub/b.png", "big.png", "notes.txt", "broken.png", "link.png", "up/secret.png",
                         "%2F" + root.path().substr(1) + "/secret.png", "sub/%2e%2e/%2e%2e/secret.png",
                         root / "secret.png", "inside.png", "a.png%00.txt", "~/a.png", "a.png?x#y"});
  std::vector<std::string> names;
  for (const auto& [identifier, attachment] : result) names.push_back(identifier);
  // The order is that of the map, by text, so 11 and 14 come before 2.
  EXPECT_EQ(names, (std::vector<std::string>{"orvane-image-1", "orvane-image-11", "orvane-image-14", "orvane-image-2"}));
  EXPECT_EQ(result["orvane-image-1"].contentType, "public.png");
  EXPECT_EQ(result["orvane-image-1"].data, png(10, 10));
}

// What is delivered is what the bytes are, held without room to spare:
// forty small images cost forty small buffers, not forty of the size limit.
TEST_F(Attachments, KindComesFromTheBytesAndDataFromTheFileSize) {
  write(docs / "doc.md", "");
  // The names and contents are crossed on purpose: SVG text in a `.png` file and PNG bytes in a
  // `.svg` file. The third file states 10,000,000,000 pixels in a few bytes and is refused.
  write(docs / "drawing.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"/>");
  write(docs / "photo.svg", png(3, 3));
  write(docs / "bomb.svg", "<svg width=\"100000\" height=\"100000\"/>");
  auto result = resolve({"drawing.png", "photo.svg", "bomb.svg"});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result["orvane-image-1"].contentType, "public.svg-image");
  EXPECT_EQ(result["orvane-image-2"].contentType, "public.png");
  for (const auto& [identifier, attachment] : result) EXPECT_LT(attachment.data.capacity(), 1024u) << identifier;
}

TEST_F(Attachments, SizeBudgetAndCount) {
  write(docs / "doc.md", "");
  // 20 × 1024 × 1024 bytes, the largest single image that is delivered. `over.png` is one byte
  // longer.
  const std::size_t twenty = 20'971'520;
  write(docs / "exact.png", png(1, 1, twenty));
  write(docs / "over.png", png(1, 1, twenty + 1));
  write(docs / "ten.png", png(1, 1, twenty / 2));
  EXPECT_EQ(delivered({"exact.png", "over.png"}), (std::vector<std::string>{"orvane-image-1"}));
  // Four of 20 MiB fill 80 of the 96 MiB; a fifth does not fit, a 10 MiB one after it does.
  EXPECT_EQ(delivered({"exact.png", "exact.png", "exact.png", "exact.png", "exact.png", "ten.png"}),
            (std::vector<std::string>{"orvane-image-1", "orvane-image-2", "orvane-image-3", "orvane-image-4",
                                      "orvane-image-6"}));
  write(docs / "s.png", png(1, 1));
  // The count covers the sources looked at, not the images delivered. Forty missing files use up
  // all the places, so the good image in position 41 is left out, but in position 40 it is
  // delivered.
  std::vector<std::string> many(40, "missing.png");
  many.push_back("s.png");
  EXPECT_TRUE(delivered(many).empty());
  many[39] = "s.png";
  EXPECT_EQ(delivered(many), (std::vector<std::string>{"orvane-image-40"}));
}

TEST(PreviewProvider, MarkdownReplyCarriesTheDeliveredImages) {
  TemporaryDirectory folder;
  write(folder / "a.png", png(2, 2));
  // The second image is refused while the page is rendered and takes no number, so the third
  // becomes `orvane-image-2`. Its tag stays in the page although the file is missing and no
  // attachment is delivered for it.
  write(folder / "doc.md", "![a](a.png) ![b](../x.png) ![c](missing.png)");
  auto reply = preview(folder / "doc.md");
  std::string page = reply.data();
  EXPECT_NE(page.find("<img src=\"cid:orvane-image-1\" alt=\"a\">"), std::string::npos);
  EXPECT_NE(page.find("<img src=\"cid:orvane-image-2\" alt=\"c\">"), std::string::npos);
  ASSERT_EQ(reply.attachments.size(), 1u);
  EXPECT_EQ(reply.attachments.begin()->first, "orvane-image-1");
}

}  // namespace
}  // namespace orvane
