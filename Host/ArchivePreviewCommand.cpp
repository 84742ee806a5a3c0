// `orvane archive-preview [--html] FILE`: lists an archive the way the preview
// does, within the Quick Look limits; with --html writes the page instead.
#include <iostream>

#include "Archives/ArchivePreviewHTMLRenderer.hpp"
#include "Archives/InProcessArchivePreviewReader.hpp"
#include "Host/HostCommand.hpp"
#include "Platform/FileResources.hpp"
#include "Platform/Path.hpp"

namespace orvane::host {
namespace {

int run(std::span<const std::string> arguments) {
  const bool html = !arguments.empty() && arguments[0] == "--html";
  // The flag is recognised only as the first word, and the count is then exact: "--html" alone or
  // "FILE --html" ends here with status 2. Past this check there is at least one word, so back()
  // below is valid and is the file.
  if (arguments.size() != (html ? 2u : 1u)) {
    std::cerr << "usage: orvane archive-preview [--html] FILE\n";
    return 2;
  }
  const std::string& path = arguments.back();
  try {
    const InProcessArchivePreviewReader reader(ArchivePreviewLimits::quickLook());
    const ArchivePreviewCatalog catalog = reader.read(path);
    if (html) {
      std::optional<std::int64_t> size;
      // The size is an extra for the page: a FileError leaves it empty and the page is still
      // written, whereas a failed read of the archive ends the command with status 1.
      try {
        size = platform::fileResourceValues(path).fileSize;
      } catch (const platform::FileError&) {
      }
      std::cout << ArchivePreviewHTMLRenderer::render(catalog, platform::path::lastComponent(path), size);
      return 0;
    }
    for (const ArchivePreviewEntry& entry : catalog.entries) {
      // Tab-separated columns with "-" for what is unknown: an encrypted 120-byte file without a
      // date prints "-e", "120", "-" and its path.
      std::cout << (entry.isDirectory ? 'd' : '-') << (entry.isEncrypted ? 'e' : '-') << '\t'
                << (entry.uncompressedSize ? std::to_string(*entry.uncompressedSize) : "-") << '\t'
                << entry.modifiedAt.value_or("-") << '\t' << entry.path << '\n';
    }
    // Counts the entries the catalog holds, so with "(truncated)" it is the number listed.
    std::cout << "entries: " << catalog.entries.size() << (catalog.isTruncated ? " (truncated)" : "")
              << (catalog.hasEncryptedEntries ? ", encrypted entries" : "")
              << (catalog.hasEncryptedHeaders ? ", encrypted headers" : "") << '\n';
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "orvane archive-preview: " << error.what() << '\n';
    return 1;
  }
}

const HostCommand::Registration registration({
    "archive-preview",
    "list an archive as its preview does (--html: write the page)",
    "orvane archive-preview [--html] FILE",
    run,
});

}  // namespace
}  // namespace orvane::host
