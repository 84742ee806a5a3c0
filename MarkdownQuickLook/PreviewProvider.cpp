/*
 * Answers a preview request by choosing between two pipelines by file path: an archive is read
 * into a catalog and rendered as a listing, and other files are read, decoded and rendered as
 * Markdown. Both end in one reply builder, which hands the page over through a callback rather
 * than at once. Failures to read or decode leave as exceptions, so a reply exists only when a page
 * does.
 */
#include "MarkdownQuickLook/PreviewProvider.hpp"

#include <memory>

#include "Archives/ArchivePreviewHTMLRenderer.hpp"
#include "Archives/ArchivePreviewLimits.hpp"
#include "Archives/InProcessArchivePreviewReader.hpp"
#include "MarkdownQuickLook/MarkdownAttachmentResolver_p.hpp"
#include "MarkdownQuickLook/MarkdownPreviewRenderer.hpp"
#include "MarkdownQuickLook/PreviewError.hpp"
#include "OrvaneActionKit/OrvaneProduct.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/TextDecoding.hpp"
#include "Platform/Files/FileData.hpp"
#include "Platform/Files/FileResources.hpp"
#include "Platform/Files/SecurityScope.hpp"
#include "Platform/System/Log.hpp"

namespace orvane {
namespace {

using platform::QLPreviewReply;
using platform::QLPreviewReplyAttachment;

constexpr std::string_view logCategory = "quicklook-preview";
constexpr std::string_view archiveRequested = "Archive preview requested: ";
constexpr std::string_view archiveFailed = "Archive preview failed: ";
constexpr std::string_view archiveReady = "Archive preview ready: entries=";

const platform::Logger& logger() {
  static const platform::Logger instance{std::string(OrvaneProduct::logSubsystem), std::string(logCategory)};
  return instance;
}

// The page and attachments move into one shared block, so copies of the callback refer to the same
// content instead of duplicating it. The callback moves that content out, so only its first run
// delivers the page.
QLPreviewReply makeReply(std::string title, std::string page, std::map<std::string, QLPreviewReplyAttachment> attachments) {
  auto shared = std::make_shared<std::pair<std::string, std::map<std::string, QLPreviewReplyAttachment>>>(
      std::move(page), std::move(attachments));
  QLPreviewReply reply(std::string(platform::htmlContentType), PreviewProvider::contentSize,
                       [shared](QLPreviewReply& self) {
                         self.stringEncoding = platform::StringEncoding::utf8;
                         self.attachments = std::move(shared->second);
                         return std::move(shared->first);
                       });
  reply.title = std::move(title);
  return reply;
}

// The file's name as the page shows it: a name that is not valid UTF-8 is
// repaired as every other text is, so the page stays valid UTF-8.
std::string shownName(const std::string& path) {
  return platform::text::decodeUTF8Repairing(platform::path::lastComponent(path));
}

QLPreviewReply archivePreview(const std::string& path) {
  std::string name = shownName(path);
  logger().notice(std::string(archiveRequested) + name);
  ArchivePreviewCatalog catalog;
  // A failed read is logged here and then rethrown unchanged, so the caller still receives the
  // reader's own error.
  try {
    catalog = InProcessArchivePreviewReader(ArchivePreviewLimits::quickLook()).read(path);
  } catch (const std::exception& error) {
    logger().error(std::string(archiveFailed) + error.what());
    throw;
  }
  // The size is only an extra for the page: if it cannot be read, or the path is not a regular
  // file, it stays absent and the preview goes on.
  std::optional<std::int64_t> size;
  try {
    auto values = platform::fileResourceValues(path);
    if (values.isRegularFile()) size = values.fileSize;
  } catch (const platform::FileError&) {
  }
  std::string page = ArchivePreviewHTMLRenderer::render(catalog, name, size);
  logger().notice(std::string(archiveReady) + std::to_string(catalog.entries.size()) +
                  " htmlBytes=" + std::to_string(page.size()) + " file=" + name);
  // The name is given away only here, after the page and the log line have used it.
  return makeReply(std::move(name), std::move(page), {});
}

QLPreviewReply markdownPreview(const std::string& path) {
  // Held until the function returns, so it covers both reading the document and resolving the
  // images it refers to.
  platform::SecurityScopedAccess access(path);
  constexpr auto limit = PreviewProvider::maximumMarkdownBytes;
  // Refuses an oversized file before loading it. When no size is available this check is passed
  // over.
  if (auto size = platform::file::size(path); size && *size > static_cast<std::uint64_t>(limit))
    throw PreviewError::fileTooLarge(limit);
  std::string data = platform::file::read(path, limit);
  // Checks the bytes actually read, since the size may have been unknown above or the file may
  // have grown since. A file of exactly the limit is accepted.
  if (data.size() > static_cast<std::size_t>(limit)) throw PreviewError::fileTooLarge(limit);
  auto decoded = platform::text::decodeTakingOver(std::move(data), platform::text::UTF8ByteOrderMark::commitsToUTF8);
  if (!decoded) throw PreviewError::unsupportedEncoding();

  std::string name = shownName(path);
  MarkdownPreview preview = MarkdownPreviewRenderer::render(decoded->text, name);
  // The page and the image list own their strings, so the source text can be released before image
  // data is loaded.
  decoded.reset();
  auto attachments = resolveMarkdownAttachments(preview.attachments, path);
  return makeReply(std::move(name), std::move(preview.html), std::move(attachments));
}

}  // namespace

QLPreviewReply PreviewProvider::providePreview(const platform::QLFilePreviewRequest& request) {
  if (InProcessArchivePreviewReader::supports(request.fileURL)) return archivePreview(request.fileURL);
  return markdownPreview(request.fileURL);
}

}  // namespace orvane
