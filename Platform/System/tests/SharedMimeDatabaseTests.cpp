// Uniform types by file-name extension: the built-in table, and the shared
// MIME database it falls back on, read from small databases written for the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Platform/System/SharedMimeDatabase_p.hpp"
#include "Platform/System/UniformType.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
using orvane::testing::TemporaryDirectory;

// Checks the table through conformance rather than exact identifiers, so a case passes whichever
// subtype of image or movie the extension maps to.
TEST(UniformType, ExtensionsMapToTypesCaseInsensitively) {
  struct Case {
    const char* extension;
    const char* conformsTo;
    bool expected;
  };
  // The upper-case entries cover case folding. "jpg" reaching public.data shows that conformance
  // passes through parents, while "app" is a package and so a directory, not data.
  const Case cases[] = {
      {"JPG", "public.image", true},         {"heic", "public.image", true},     {"webp", "public.image", true},
      {"mov", "public.movie", true},          {"MP4", "public.movie", true},      {"png", "public.movie", false},
      {"pdf", "com.adobe.pdf", true},         {"pdf", "public.image", false},     {"app", "com.apple.package", true},
      {"bundle", "com.apple.package", true},  {"framework", "com.apple.package", true},
      {"zip", "public.archive", true},        {"jpg", "public.data", true},       {"app", "public.data", false},
  };
  for (const auto& c : cases) {
    const auto type = UniformType::fromFilenameExtension(c.extension);
    ASSERT_TRUE(type) << c.extension;
    bool conforms = false;
    // A case names its supertype by identifier, which has to be one of these six; with no match
    // `conforms` simply stays false.
    for (const auto& super : {UniformType::image(), UniformType::movie(), UniformType::pdf(), UniformType::package(),
                              UniformType::archive(), UniformType::data()})
      if (super.identifier() == c.conformsTo) conforms = type->conforms(super);
    EXPECT_EQ(conforms, c.expected) << c.extension << " " << c.conformsTo;
  }
  // Camera raw, editing and high-range formats are images; broadcast,
  // disc and older web formats are movies.
  for (const char* extension : {"psd", "jp2", "JXL", "heics", "cr3", "raf", "orf", "rw2", "tga", "exr", "hdr"}) {
    // Passing data() as the supertype also requires that each format is plain data, not a package.
    // The test then asks for exactly one of image and movie.
    const auto type = UniformType::fromFilenameExtension(extension, UniformType::data());
    EXPECT_TRUE(type && type->conforms(UniformType::image()) && !type->conforms(UniformType::movie())) << extension;
  }
  for (const char* extension : {"wmv", "flv", "m2v", "dv", "MXF", "vob"}) {
    const auto type = UniformType::fromFilenameExtension(extension, UniformType::data());
    EXPECT_TRUE(type && type->conforms(UniformType::movie()) && !type->conforms(UniformType::image())) << extension;
  }
  EXPECT_FALSE(UniformType::fromFilenameExtension("ovlock"));
  EXPECT_FALSE(UniformType::fromFilenameExtension(""));
  // "app" is a known extension, but its type does not conform to data, so the supertype filter
  // turns it into no answer.
  EXPECT_FALSE(UniformType::fromFilenameExtension("app", UniformType::data()));
  EXPECT_TRUE(UniformType::fromFilenameExtension("jpeg", UniformType::data()));
}

// Folders are asked in the order given to load, and weights are compared only within the folder
// that answers. Each globs2 line reads weight:type:pattern, with an optional flag field at the
// end.
TEST(SharedMimeDatabase, ExtensionsTakeTheBestWeightedTypeOfTheFirstFolderThatKnowsThem) {
  TemporaryDirectory data;
  // Both folders give .shared a weight of 50, so only the folder order can make image/x-mine win.
  data.write("user/mime/globs2",
             "# comment\n"
             "50:image/x-mine:*.shared\n");
  // For .weighted, 80 beats 50. The two .ts types tie at 50, and a tie gives no answer rather than
  // a guess. The cs flag keeps .C apart from .c, while .UPPER has no flag and so also matches
  // "upper". Patterns that are not a plain "*.ext" are not extensions: *.tar.gz must not answer
  // for "gz", nor *.[ab]x for "ax". The last three lines are malformed by weight, type or missing
  // pattern, and must be dropped without harming the others.
  data.write("system/mime/globs2",
             "80:image/x-best:*.weighted\n"
             "50:text/x-worse:*.weighted\n"
             "50:text/vnd.translations:*.ts\n"
             "50:video/mp2t:*.ts\n"
             "50:text/x-c++src:*.C:cs\n"
             "50:text/x-csrc:*.c\n"
             "50:application/x-compressed-tar:*.tar.gz\n"
             "50:application/x-glob:*.[ab]x\n"
             "50:text/x-readme:README*\n"
             "50:image/x-theirs:*.shared\n"
             "50:image/x-upper:*.UPPER\n"
             "x:image/x-bad-weight:*.bad\n"
             "50:not-a-type:*.bad\n"
             "50:image/x-truncated\n");
  // Each line names a type and then its parent.
  data.write("system/mime/subclasses", "application/x-video-ish video/mp4\n");
  // The folder in the middle does not exist, and the search has to carry on past it.
  const auto database = SharedMimeDatabase::load({data / "user", data / "missing", data / "system"});

  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"weighted", "image/x-best"},  {"WEIGHTED", "image/x-best"}, {"ts", std::nullopt},
      {"C", "text/x-c++src"},        {"c", "text/x-csrc"},         {"gz", std::nullopt},
      {"ax", std::nullopt},          {"shared", "image/x-mine"},   {"upper", "image/x-upper"},
      {"bad", std::nullopt},         {"", std::nullopt},           {"unknown", std::nullopt},
  };
  for (const auto& [extension, expected] : cases) EXPECT_EQ(database.typeForExtension(extension), expected) << extension;

  EXPECT_TRUE(database.hasMediaType("image/x-best", "image"));
  EXPECT_FALSE(database.hasMediaType("image/x-best", "video"));
  // The type's own name starts with "application", so the answer has to come from its parent
  // video/mp4.
  EXPECT_TRUE(database.hasMediaType("application/x-video-ish", "video"));
  // The media type is the whole part before the slash; "image" as a mere prefix of "imagery" does
  // not count.
  EXPECT_FALSE(database.hasMediaType("imagery/x", "image"));
}

TEST(SharedMimeDatabase, CyclicSubclassesEndAndOversizedFilesAreNoDatabase) {
  TemporaryDirectory data;
  // Each type is the other's parent, so a walk that did not remember visited types would go round
  // forever.
  data.write("a/mime/subclasses", "application/x-one application/x-two\napplication/x-two application/x-one\n");
  // The first line is valid on its own and 9 MiB of filler follow it. That "big" stays unknown
  // shows that an oversized file is dropped whole, not read up to the limit.
  data.write("a/mime/globs2", "50:image/x-big:*.big\n" + std::string(9 << 20, '#'));
  const auto database = SharedMimeDatabase::load({data / "a"});
  EXPECT_FALSE(database.hasMediaType("application/x-one", "image"));
  EXPECT_EQ(database.typeForExtension("big"), std::nullopt);
}

TEST(SharedMimeDatabase, RepeatedSubclassLinesNeitherHideAnAncestorNorLengthenTheWalk) {
  // Before the walk counted each type once, the hundred self-references
  // used up its budget ahead of the real parent.
  TemporaryDirectory data;
  std::string subclasses = "application/x-raw image/x-raw-base\n";
  for (int i = 0; i < 100; ++i) subclasses += "application/x-raw application/x-raw\n";
  data.write("a/mime/subclasses", subclasses);
  // With the same file in two folders there are 202 lines but just two distinct relations: the
  // type to itself and the type to image/x-raw-base.
  data.write("b/mime/subclasses", subclasses);
  const auto database = SharedMimeDatabase::load({data / "a", data / "b"});
  EXPECT_TRUE(database.hasMediaType("application/x-raw", "image"));
  EXPECT_FALSE(database.hasMediaType("application/x-raw", "video"));
}

// The folders that cannot be read come first in the search order, so the text folder answers only
// if load gets past each of them and returns.
TEST(SharedMimeDatabase, FilesThatAreNotRegularOrNotTextAreReadWithoutBlocking) {
  TemporaryDirectory data;
  // A named pipe would block an ordinary open until someone writes to it;
  // /dev/zero never ends; a folder cannot be read as a file.
  std::filesystem::create_directories(data / "pipe/mime");
  // The pipe has no writer, so this test would hang if load opened it in blocking mode.
  ASSERT_EQ(::mkfifo((data / "pipe/mime/globs2").c_str(), 0600), 0);
  std::filesystem::create_directories(data / "zero/mime");
  // The links themselves are harmless to open; it is their target, a device and not a regular
  // file, that must be turned down.
  std::filesystem::create_symlink("/dev/zero", data / "zero/mime/globs2");
  std::filesystem::create_symlink("/dev/zero", data / "zero/mime/subclasses");
  std::filesystem::create_directories(data / "folder/mime/globs2");
  // The first extension is 921,600 bytes long, the second contains a NUL byte and the third holds
  // bytes that are not valid UTF-8. The plain last line proves that parsing goes on after them.
  // The NUL is added as a std::string because a literal converted from a C string would end there.
  data.write("text/mime/globs2", "50:image/x-long:*." + std::string(900 << 10, 'l') + "\n" +
                                     "50:image/x-nul:*.n" + std::string(1, '\0') + "l\n"
                                     "50:image/x-latin:*.\xe9t\xe9\n"
                                     "50:image/x-after:*.after\n");
  const auto database =
      SharedMimeDatabase::load({data / "pipe", data / "zero", data / "folder", data / "text"});

  // The length 3 keeps the bytes after the NUL in the key. If ill-formed bytes were replaced by
  // U+FFFD before comparing, \xe9t\xe9 would equal both of the last two keys, so these two must
  // find nothing.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"after", "image/x-after"},
      {std::string("n\0l", 3), "image/x-nul"},
      {"\xe9t\xe9", "image/x-latin"},
      // Ill-formed bytes are not all one character.
      {"\xe8t\xe8", std::nullopt},
      {"\xef\xbf\xbdt\xef\xbf\xbd", std::nullopt},
  };
  for (const auto& [extension, expected] : cases)
    EXPECT_EQ(database.typeForExtension(extension), expected) << extension;
}

// The lookups run in a child process because the database comes from the environment, which the
// child receives complete at its start. XDG_DATA_HOME names a folder that does not exist, so no
// database of the user running the tests can interfere.
TEST(UniformType, ExtensionsTheTableLacksComeFromTheSystemDatabase) {
  TemporaryDirectory data;
  // The *.jpg line is a decoy: the built-in table knows that extension and has to win over it.
  data.write("share/mime/globs2",
             "50:image/x-zz:*.zzimg\n"
             "50:application/x-zz-clip:*.zzvid\n"
             "50:text/x-zz:*.zztxt\n"
             "50:text/x-not-jpeg:*.jpg\n");
  // Without this line nothing would mark the clip type as a movie, since its own name begins with
  // "application".
  data.write("share/mime/subclasses", "application/x-zz-clip video/x-zz\n");
  auto child = orvane::testing::ChildProcess::test(
      "UniformTypeWithDatabase",
      orvane::testing::childEnvironment({"XDG_DATA_HOME=" + data.path() + "/none", "XDG_DATA_DIRS=" + data / "share"}));
  EXPECT_EQ(child.wait(), 0) << child.output();
}

// Run by the test above, with XDG_DATA_DIRS naming the test's database.
TEST(ChildProcess, DISABLED_UniformTypeWithDatabase) {
  // A type taken from the database keeps its MIME name as identifier, yet still conforms to the
  // built-in types such as public.image.
  const auto image = UniformType::fromFilenameExtension("ZZIMG", UniformType::data());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->identifier(), "image/x-zz");
  EXPECT_TRUE(image->conforms(UniformType::image()));
  EXPECT_FALSE(image->conforms(UniformType::movie()));

  const auto video = UniformType::fromFilenameExtension("zzvid");
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->conforms(UniformType::movie()));
  EXPECT_FALSE(video->conforms(UniformType::package()));

  const auto text = UniformType::fromFilenameExtension("zztxt", UniformType::data());
  ASSERT_TRUE(text);
  // The type passed the data filter above, so unknown text counts as data without being taken for
  // media.
  EXPECT_FALSE(text->conforms(UniformType::image()) || text->conforms(UniformType::movie()));

  // The built-in table answers first; what it lacks and no database knows stays unknown.
  EXPECT_EQ(UniformType::fromFilenameExtension("jpg")->identifier(), "public.jpeg");
  // The test's database has no psd entry, so this answer can come only from the built-in table.
  EXPECT_TRUE(UniformType::fromFilenameExtension("psd", UniformType::image()));
  EXPECT_FALSE(UniformType::fromFilenameExtension("xcf"));
  EXPECT_FALSE(UniformType::fromFilenameExtension("ovlock"));
}
