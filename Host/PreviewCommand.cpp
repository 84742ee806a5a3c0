// `orvane preview [--developer|--markdown] [--raw] [--out DIR] FILE`: plays
// the preview service for one file. The service picks the preview extension
// by the file's type: the developer preview for its file types, the Markdown
// and archive preview for every other file; an option forces either one.
//
// Prints the reply's title, content size and attachment names; --raw writes
// the page bytes unchanged to standard output instead; --out DIR writes a copy
// a browser can open: DIR/index.html with each "cid:" reference pointing at
// its attachment, written beside it.
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeveloperQuickLook/DeveloperPreviewProvider.hpp"
#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/Terminal.hpp"
#include "MarkdownQuickLook/PreviewProvider.hpp"
#include "Platform/FileOperations.hpp"
#include "Platform/Path.hpp"
#include "Platform/QuickLook.hpp"
#include "Platform/Text.hpp"
#include "Platform/UniformType.hpp"

namespace orvane::host {
namespace {

constexpr std::string_view usage = "orvane preview [--developer|--markdown] [--raw | --out DIR] FILE";

// One preview extension as the service knows it: the file types it declares
// (by file-name extension, or by whole name for files that have none) and
// how to make its provider (absent while that extension is not built).
struct PreviewExtension {
  std::string_view name;
  std::vector<std::string_view> extensions;  // lower-case file-name extensions; empty: every other file
  std::vector<std::string_view> fileNames;   // whole names, compared without regard to case
  std::unique_ptr<platform::QLPreviewProvider> (*makeProvider)();
};

// The developer preview declares its own formats, source code and plain
// text: its code page is what its provider gives every other text.
const std::vector<std::string_view> developerExtensions{
    "json", "csv", "tsv", "log", "yaml", "yml", "toml", "xml", "sqlite", "sqlite3", "db", "otf", "ttf", "ttc",
    // plain text and configuration
    "txt", "text", "ini", "cfg", "conf", "config", "properties", "env", "gitignore", "gitattributes",
    "editorconfig", "diff", "patch",
    // source code
    "c", "h", "cc", "cpp", "cxx", "c++", "hh", "hpp", "hxx", "inl", "m", "mm", "swift", "java", "kt", "kts", "scala",
    "groovy", "gradle", "go", "rs", "cs", "fs", "vb", "py", "pyi", "pyw", "rb", "pl", "pm", "php", "lua", "r", "jl",
    "js", "mjs", "cjs", "jsx", "ts", "mts", "cts", "tsx", "vue", "svelte", "css", "scss", "sass", "less", "sql", "sh",
    "bash", "zsh", "fish", "ksh", "csh", "ps1", "psm1", "bat", "cmd", "dart", "ex", "exs", "erl", "hrl", "hs", "ml",
    "mli", "clj", "cljs", "elm", "nim", "zig", "sv", "vhd", "asm", "f90", "pas", "tcl", "awk", "sed",
    "cmake", "mk", "mak", "make", "ninja", "gn", "bzl", "nix", "tf", "proto", "graphql", "gql", "dockerfile",
    "xsd", "xsl", "xslt", "wsdl", "csproj", "vcxproj", "pom", "ipynb", "jsonc", "json5", "ndjson",
};
const std::vector<std::string_view> developerFileNames{
    "makefile", "gnumakefile", "dockerfile", "containerfile", "gemfile", "rakefile", "podfile", "procfile",
    "vagrantfile", "jenkinsfile", "brewfile", "cmakelists.txt", ".env", ".gitignore", ".gitattributes",
    ".editorconfig", ".bashrc", ".zshrc", ".profile", ".bash_profile", ".vimrc", ".npmrc", ".dockerignore",
};

const std::vector<PreviewExtension>& previewExtensions() {
  static const std::vector<PreviewExtension> all{
      {"developer", developerExtensions, developerFileNames,
       [] { return std::unique_ptr<platform::QLPreviewProvider>(std::make_unique<DeveloperPreviewProvider>()); }},
      // The Markdown and archive preview takes Markdown, archives and every
      // file no other extension declares.
      {"markdown", {}, {}, [] { return std::unique_ptr<platform::QLPreviewProvider>(std::make_unique<PreviewProvider>()); }},
  };
  return all;
}

const PreviewExtension* extensionNamed(std::string_view name) {
  for (const auto& extension : previewExtensions())
    if (extension.name == name) return &extension;
  return nullptr;
}

const PreviewExtension& extensionFor(const std::string& file) {
  const std::string ext = platform::text::lowercased(platform::path::extension(file));
  const std::string name = platform::text::lowercased(platform::path::lastComponent(file));
  const PreviewExtension* fallback = nullptr;
  for (const auto& extension : previewExtensions()) {
    if (extension.extensions.empty()) fallback = &extension;
    for (auto declared : extension.fileNames)
      if (declared == name) return extension;
    if (ext.empty()) continue;
    for (auto declared : extension.extensions)
      if (declared == ext) return extension;
  }
  return *fallback;
}

// An attachment name that is safe as a file name inside the output folder.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "index.html" && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The file name of an attachment: its name, and the file-name extension of
// its content type so that a browser knows the image's kind.
std::string attachmentFileName(const std::string& name, const std::string& contentType) {
  static constexpr std::string_view imageExtensions[] = {"png", "jpg", "gif", "webp", "svg", "tiff",
                                                         "bmp", "ico", "heic", "avif"};
  for (auto extension : imageExtensions)
    if (auto type = platform::UniformType::fromFilenameExtension(extension); type && type->identifier() == contentType)
      return name + "." + std::string(extension);
  return name;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The page's own image policy admits only "cid:" sources; the copy shows its
// images from the files beside it. Browsers take no file URLs in a policy, so
// the closest they allow is the page's own origin ('self').
constexpr std::string_view kContentIdImagePolicy = "img-src cid:";
constexpr std::string_view kBesideImagePolicy = "img-src cid: 'self'";

// The copy is the user's own output, not the app group's: it gets the
// permissions their umask leaves, as any tool's output does.
void writeBrowsableCopy(platform::QLPreviewReply& reply, const std::string& folder) {
  const auto& files = platform::FileOperations::standard();
  files.createDirectoryFollowingUmask(folder);
  std::string page = reply.data();
  for (const auto& [name, attachment] : reply.attachments) {
    if (!isPlainFileName(name)) throw std::runtime_error("attachment name \"" + name + "\" is not a plain file name");
    const std::string fileName = attachmentFileName(name, attachment.contentType);
    // The whole attribute, so that "cid:x-1" never matches inside "cid:x-10".
    replaceAll(page, "src=\"cid:" + name + "\"", "src=\"" + fileName + "\"");
    files.writeAtomicallyFollowingUmask(platform::path::appendingComponent(folder, fileName), attachment.data);
  }
  // The policy stands in the head, before any text taken from the file.
  if (auto at = page.find(kContentIdImagePolicy); at != std::string::npos && !reply.attachments.empty())
    page.replace(at, kContentIdImagePolicy.size(), kBesideImagePolicy);
  files.writeAtomicallyFollowingUmask(platform::path::appendingComponent(folder, "index.html"), page);
}

int run(std::span<const std::string> words) {
  const PreviewExtension* forced = nullptr;
  bool raw = false;
  std::optional<std::string> out;
  Arguments arguments(words);
  while (const auto option = arguments.nextOption()) {
    if (*option == "--developer" || *option == "--markdown") {
      const PreviewExtension* named = extensionNamed(std::string_view(*option).substr(2));
      refuseTogether("--developer", forced != nullptr && forced != named, "--markdown", true);
      forced = named;
    } else if (*option == "--raw") {
      raw = true;
    } else if (*option == "--out") {
      out = arguments.value();
    } else {
      arguments.unknownOption();
    }
  }
  refuseTogether("--raw", raw, "--out", out.has_value());
  const std::string file = arguments.operands(1, "the FILE to preview").front();

  const PreviewExtension& extension = forced ? *forced : extensionFor(file);
  if (extension.makeProvider == nullptr)
    throw std::runtime_error("the " + std::string(extension.name) + " preview is not available in this build");
  const auto provider = extension.makeProvider();
  platform::QLPreviewReply reply = [&] {
    ProgressLine progress("previewing " + std::string(platform::path::lastComponent(file)));
    platform::QLPreviewReply answer = platform::requestPreview(*provider, {file});
    answer.data();  // the page is made here, while the line shows
    return answer;
  }();
  if (raw) {
    const std::string& page = reply.data();
    std::cout.write(page.data(), static_cast<std::streamsize>(page.size()));
    return 0;
  }
  if (out) writeBrowsableCopy(reply, *out);
  const std::string& page = reply.data();
  std::cout << "extension: " << extension.name << "\n"
            << "title: " << shown(reply.title) << "\n"
            << "content size: " << reply.contentSize().width << " x " << reply.contentSize().height << "\n"
            << "page bytes: " << page.size() << "\n"
            << "attachments:";
  for (const auto& [name, attachment] : reply.attachments)
    std::cout << " " << shown(name) << " (" << attachment.contentType << ", " << attachment.data.size() << " bytes)";
  std::cout << (reply.attachments.empty() ? " none\n" : "\n");
  if (out) std::cout << "open: " << shown(platform::path::appendingComponent(*out, "index.html")) << "\n";
  return 0;
}

const HostCommand::Registration registration({
    .name = "preview",
    .summary = "preview a file as the quick-preview service does",
    .usage = std::string(usage),
    .run = run,
    .details = "Prints the reply's title, content size and attachments. The developer preview takes its\n"
               "file types (JSON, tables, logs, configuration, SQLite, fonts), the Markdown and archive\n"
               "preview every other file.\n\n"
               "Options:\n"
               "  --developer, --markdown  use that preview whatever the file's type\n"
               "  --raw                    write the page's bytes to standard output instead\n"
               "  --out DIR                also write DIR/index.html with its images beside it",
});

}  // namespace
}  // namespace orvane::host
