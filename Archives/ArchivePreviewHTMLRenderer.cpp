/*
 * Builds the preview page by appending fixed markup and computed values to one string, in document
 * order. The page writer emits the head, heading and sizes, then one of three bodies: the
 * encrypted notice, a table with one row per entry, or the empty notice. The fragments open and
 * close each other's elements, so moving one breaks the nesting. The file name and the entries'
 * paths and dates are HTML-escaped on their way in.
 */
#include "Archives/ArchivePreviewHTMLRenderer.hpp"

#include <limits>
#include <vector>

#include "Archives/ArchivePreviewStyleSheet_p.hpp"
#include "Archives/PreviewText_p.hpp"
#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "Platform/Core/ByteCountText.hpp"
#include "Platform/Core/HTMLEscaping.hpp"
#include "Platform/Core/LargePages.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane::ArchivePreviewHTMLRenderer {
namespace {

// Inline styles have to stay allowed in the policy: the style sheet sits inside the page, and each
// row sets its depth through a style attribute.
constexpr std::string_view pageStart =
    "<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"
    "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "  <meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
    "script-src 'none'; img-src 'none'; connect-src 'none'; media-src 'none'; object-src 'none'; "
    "frame-src 'none'; base-uri 'none'; form-action 'none'\">\n  <title>";
constexpr std::string_view titleEnd = "</title>\n  <style>";
constexpr std::string_view headerStart =
    "</style>\n</head>\n<body>\n  <main>\n    <header class=\"archive-header\">\n"
    "      <div class=\"archive-icon\" aria-hidden=\"true\"><span></span></div>\n"
    "      <div class=\"heading\">\n        <h1>";
constexpr std::string_view badgeStart = "</h1>\n        <div class=\"badges\"><span class=\"badge format\">";
constexpr std::string_view badgeEnd = "</span>";
constexpr std::string_view lockedBadge = "<span class=\"badge locked\">LOCKED</span>";
constexpr std::string_view summaryStart = "<span class=\"summary\">";
constexpr std::string_view statsStart =
    "</span></div>\n      </div>\n    </header>\n    <section class=\"stats\" aria-label=\"Archive summary\">\n"
    "      <div><span>Archive</span><strong>";
constexpr std::string_view expandedStart = "</strong></div>\n      <div><span>Expanded</span><strong>";
constexpr std::string_view statsEnd = "</strong></div>\n    </section>\n    ";
constexpr std::string_view truncationNotice =
    "<aside class=\"notice\">Preview limited for performance. The archive contains additional entries.</aside>";
constexpr std::string_view bodyStart = "\n    ";
constexpr std::string_view encryptedState =
    "<section class=\"empty-state\">\n  <div class=\"large-lock\" aria-hidden=\"true\">⌑</div>\n"
    "  <h2>Archive contents are encrypted</h2>\n  <p>The file names are protected by header encryption. "
    "Extract the archive in Orvane and enter its password to continue.</p>\n</section>";
constexpr std::string_view tableStart =
    "<div class=\"table-wrap\">\n  <table>\n    <thead><tr><th>Name</th><th>Size</th><th>Modified</th></tr>"
    "</thead>\n    <tbody>";
constexpr std::string_view tableEnd = "</tbody>\n  </table>\n</div>";
constexpr std::string_view emptyState =
    "<section class=\"empty-state\">\n  <div class=\"empty-box\" aria-hidden=\"true\"></div>\n"
    "  <h2>This archive is empty</h2>\n  <p>No files or folders were found.</p>\n</section>";
constexpr std::string_view pageEnd = "\n  </main>\n</body>\n</html>";

constexpr std::string_view rowStart = "<tr>\n  <td title=\"";
// The number appended after this becomes a custom property, from which the style sheet computes
// the row's indent.
constexpr std::string_view nameCellStart = "\"><div class=\"name-cell\" style=\"--depth:";
constexpr std::string_view iconStart = "\"><span class=\"item-icon ";
constexpr std::string_view baseNameStart =
    "\" aria-hidden=\"true\"></span><span class=\"name-stack\"><span class=\"base-name\">";
constexpr std::string_view rowLock = "<span class=\"row-lock\" title=\"Encrypted\">⌑</span>";
constexpr std::string_view baseNameEnd = "</span>";
constexpr std::string_view parentStart = "<span class=\"parent\">";
constexpr std::string_view parentEnd = "</span>";
// Closes the name stack and name cell opened earlier in the row, whether or not a parent line was
// written between.
constexpr std::string_view sizeCellStart = "</span></div></td>\n  <td class=\"number\">";
constexpr std::string_view dateCellStart = "</td><td class=\"date\">";
constexpr std::string_view rowEnd = "</td>\n</tr>";

constexpr std::string_view missingValue = "—";
// The style sheet caps the indent at 8 as well, so raising only this value changes nothing on
// screen.
constexpr int maximumDepth = 8;
// Keeps the date and time without the zone letter: the first 19 characters of 2024-03-05T14:07:09Z
// end at the seconds.
constexpr std::size_t dateCellCharacters = 19;

// The catalogue's badge for the name's format; a name of no format, or of
// one without a badge, shows its extension upper-cased, a name without one
// "ARCHIVE".
std::string formatBadge(std::string_view fileName) {
  // Compressed tars are asked about first, so that their own badge wins over whatever the general
  // format lookup finds for the same name.
  if (const auto compressedTar = ArchiveCatalog::compressedTarName(fileName);
      compressedTar && !compressedTar->stream->tarBadge.empty())
    return std::string(compressedTar->stream->tarBadge);
  if (const ArchiveFormatRow* format = ArchiveCatalog::formatOf(fileName); format != nullptr && !format->badge.empty())
    return std::string(format->badge);
  const std::string extension = platform::text::lowercased(platform::path::extension(fileName));
  if (!extension.empty()) return platform::text::uppercased(extension);
  return "ARCHIVE";
}

// Only exactly 1 takes the singular; 0 reads "0 files".
std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
  return platform::bytecount::groupedInteger(count) + " " + std::string(count == 1 ? one : many);
}

std::string summaryText(const ArchivePreviewCatalog& catalog) {
  const auto total = static_cast<std::int64_t>(catalog.entries.size());
  // A cut-short list gives only a lower bound, so 12 listed entries read "12+ items" and are not
  // split into files and folders.
  if (catalog.isTruncated) return platform::bytecount::groupedInteger(total) + "+ items";
  std::int64_t files = 0;
  for (const ArchivePreviewEntry& entry : catalog.entries)
    if (!entry.isDirectory) ++files;
  const std::int64_t folders = total - files;
  std::string text = counted(files, "file", "files");
  // Folders are mentioned only when there are some: three entries, one of them a folder, read "2
  // files, 1 folder", while a lone folder reads "0 files, 1 folder".
  if (folders > 0) text += ", " + counted(folders, "folder", "folders");
  return text;
}

// Adds up the stated sizes and skips entries that state none, so the total can be less than what
// the archive really expands to.
std::string expandedSizeText(const ArchivePreviewCatalog& catalog) {
  constexpr std::int64_t ceiling = std::numeric_limits<std::int64_t>::max();
  std::int64_t sum = 0;
  for (const ArchivePreviewEntry& entry : catalog.entries) {
    if (!entry.uncompressedSize) continue;
    const std::int64_t size = *entry.uncompressedSize;
    // Compares by subtraction because the addition itself could overflow, which is undefined for
    // signed integers. With the sum 10 below the ceiling and a size of 25, the sum is set to the
    // ceiling, and later positive sizes leave it there.
    if (size > 0 && sum > ceiling - size)
      sum = ceiling;
    else
      sum += size;
  }
  // A total of zero shows the dash, so an archive holding only empty files looks the same as one
  // that states no sizes.
  return sum >= 1 ? platform::bytecount::fileStyle(sum) : std::string(missingValue);
}

// Splits at slashes and drops empty parts: "/a//b/" gives "a" and "b". The parts are views into
// the argument, which has to outlive them.
std::vector<std::string_view> pathComponents(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Runs one step past the last character so that a final part with no slash after it is still
  // collected.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (i > start) components.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

// Writes one table row. For "a/b/c.txt" the base name is "c.txt", the parent line "a/b" and the
// depth 2.
void appendRow(std::string& page, const ArchivePreviewEntry& entry) {
  // Backslashes become slashes in this copy only, for splitting; the cell's title shows the path
  // as listed. The components point into the copy, so it must not change after the split.
  std::string normalized = entry.path;
  for (char& c : normalized)
    if (c == '\\') c = '/';
  const std::vector<std::string_view> components = pathComponents(normalized);
  // A path made only of slashes has no components and is shown as it stands.
  const std::string_view baseName = components.empty() ? std::string_view(entry.path) : components.back();
  std::string parent;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (i > 0) parent += '/';
    parent += components[i];
  }
  // Ten components would give depth 9, which is cut to 8; a single name gives 0.
  const int depth = components.size() <= 1 ? 0 : std::min<int>(static_cast<int>(components.size()) - 1, maximumDepth);

  page += rowStart;
  platform::html::appendEscaped(page, entry.path);
  page += nameCellStart;
  page += std::to_string(depth);
  page += iconStart;
  page += entry.isDirectory ? "folder" : "file";
  page += baseNameStart;
  platform::html::appendEscaped(page, baseName);
  if (entry.isEncrypted) page += rowLock;
  page += baseNameEnd;
  if (!parent.empty()) {
    page += parentStart;
    platform::html::appendEscaped(page, parent);
    page += parentEnd;
  }
  page += sizeCellStart;
  // A folder shows the dash even if the archive states a size for it; a file with a stated size of
  // zero shows that size, not the dash.
  if (!entry.isDirectory && entry.uncompressedSize)
    page += platform::bytecount::fileStyle(*entry.uncompressedSize);
  else
    page += missingValue;
  page += dateCellStart;
  if (entry.modifiedAt) {
    // The cut comes first, then the T between date and time turns into a space, giving 2024-03-05
    // 14:07:09.
    std::string date = previewtext::characterPrefix(*entry.modifiedAt, dateCellCharacters);
    for (char& c : date)
      if (c == 'T') c = ' ';
    platform::html::appendEscaped(page, date);
  } else {
    page += missingValue;
  }
  page += rowEnd;
}

}  // namespace

std::string escapeHTML(std::string_view text) { return platform::html::escaped(text); }

std::string render(const ArchivePreviewCatalog& catalog, std::string_view fileName,
                   std::optional<std::int64_t> archiveByteCount) {
  const std::string escapedName = escapeHTML(fileName);
  std::string page;
  // A guess that spares most regrowth: the style sheet, 4096 bytes for the fixed parts and 400 per
  // row. A longer page just makes the string grow.
  page.reserve(archivePreviewStyleSheet.size() + 4096 + catalog.entries.size() * 400);
  page += pageStart;
  page += escapedName;
  page += titleEnd;
  page += archivePreviewStyleSheet;
  page += headerStart;
  page += escapedName;
  page += badgeStart;
  page += escapeHTML(formatBadge(fileName));
  page += badgeEnd;
  if (catalog.hasEncryptedEntries) page += lockedBadge;
  page += summaryStart;
  page += escapeHTML(summaryText(catalog));
  page += statsStart;
  page += archiveByteCount ? platform::bytecount::fileStyle(*archiveByteCount) : std::string(missingValue);
  page += expandedStart;
  page += expandedSizeText(catalog);
  page += statsEnd;
  if (catalog.isTruncated) page += truncationNotice;
  page += bodyStart;
  // Tested before the entry count, because an archive with hidden names may list no entries and
  // would otherwise be called empty.
  if (catalog.hasEncryptedHeaders) {
    page += encryptedState;
  } else if (!catalog.entries.empty()) {
    page += tableStart;
    platform::memory::FillAhead fill;
    for (const ArchivePreviewEntry& entry : catalog.entries) {
      // The buffer is passed afresh for each row, since appending the previous one may have moved
      // it.
      fill.reach(page.data(), page.capacity(), page.size());
      appendRow(page, entry);
    }
    page += tableEnd;
  } else {
    page += emptyState;
  }
  page += pageEnd;
  return page;
}

}  // namespace orvane::ArchivePreviewHTMLRenderer
