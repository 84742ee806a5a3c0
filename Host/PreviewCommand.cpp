// `orvane preview [--developer|--markdown] [--raw] [--out DIR] FILE`: plays
// the preview service for one file. The service picks the preview extension
// by the file's type: the developer preview for its file types, the Markdown
// and archive preview for every other file; an option forces either one.
//
// Prints the reply's title, content size and attachment names; --raw writes
// the page bytes unchanged to standard output instead; --out DIR writes a copy
// a browser can open: DIR/index.html with each "cid:" reference pointing at
// its attachment, written beside it.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeveloperQuickLook/DeveloperPreviewKinds.hpp"
#include "DeveloperQuickLook/DeveloperPreviewProvider.hpp"
#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/StandardOutput.hpp"
#include "Host/Terminal.hpp"
#include "MarkdownQuickLook/PreviewProvider.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/HostUI/QuickLook.hpp"
#include "Platform/System/UniformType.hpp"

namespace orvane::host {
namespace {

constexpr std::string_view usage = "orvane preview [--developer|--markdown] [--raw | --out DIR] FILE";

// One preview extension as the service knows it: whether it declares a
// file's type (by file-name extension, or by whole name for files that have
// none; null: every other file) and how to make its provider (absent while
// that extension is not built).
struct PreviewExtension {
  std::string_view name;
  bool (*declares)(std::string_view file);
  std::unique_ptr<platform::QLPreviewProvider> (*makeProvider)();
};

const std::vector<PreviewExtension>& previewExtensions() {
  static const std::vector<PreviewExtension> all{
      // The developer preview declares its own formats, source code and plain
      // text: its code page is what its provider gives every other text.
      {"developer", [](std::string_view file) { return DeveloperPreviewKinds::kindOf(file) != nullptr; },
       [] { return std::unique_ptr<platform::QLPreviewProvider>(std::make_unique<DeveloperPreviewProvider>()); }},
      // The Markdown and archive preview takes Markdown, archives and every
      // file no other extension declares.
      {"markdown", nullptr, [] { return std::unique_ptr<platform::QLPreviewProvider>(std::make_unique<PreviewProvider>()); }},
  };
  return all;
}

const PreviewExtension* extensionNamed(std::string_view name) {
  for (const auto& extension : previewExtensions())
    if (extension.name == name) return &extension;
  return nullptr;
}

const PreviewExtension& extensionFor(const std::string& file) {
  const PreviewExtension* fallback = nullptr;
  for (const auto& extension : previewExtensions()) {
    if (extension.declares == nullptr)
      fallback = &extension;
    else if (extension.declares(file))
      return extension;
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
constexpr std::string_view contentIdImagePolicy = "img-src cid:";
constexpr std::string_view besideImagePolicy = "img-src cid: 'self'";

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
  if (auto at = page.find(contentIdImagePolicy); at != std::string::npos && !reply.attachments.empty())
    page.replace(at, contentIdImagePolicy.size(), besideImagePolicy);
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
    host::out() << page;
    return 0;
  }
  if (out) writeBrowsableCopy(reply, *out);
  const std::string& page = reply.data();
  host::out() << "extension: " << extension.name << "\n"
              << "title: " << shown(reply.title) << "\n"
              << "content size: " << reply.contentSize().width << " x " << reply.contentSize().height << "\n"
              << "page bytes: " << page.size() << "\n"
              << "attachments:";
  for (const auto& [name, attachment] : reply.attachments)
    host::out() << " " << shown(name) << " (" << attachment.contentType << ", " << attachment.data.size() << " bytes)";
  host::out() << (reply.attachments.empty() ? " none\n" : "\n");
  if (out) host::out() << "open: " << shown(platform::path::appendingComponent(*out, "index.html")) << "\n";
  return 0;
}

const HostCommand::Registration registration({
    .name = "preview",
    .summary = "preview a file as the quick-preview service does",
    .usage = usage,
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
