// The renderer's entry: the page is chosen by the file's kind. Databases and
// fonts are read by their own pages; every other file is text, read within
// the size limit and decoded.
#include "DeveloperQuickLook/DeveloperPreviewRenderer.hpp"

#include <array>

#include "DeveloperQuickLook/DeveloperPreviewKinds.hpp"
#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/RawValue.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextDecoding.hpp"
#include "Platform/Files/FileData.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

std::string readText(const std::string& fileURL) {
  const auto size = platform::file::size(fileURL);
  if (size && *size > maximumDataBytes) throw RenderError(RenderError::Kind::tooLarge);
  std::string data = platform::file::read(fileURL, maximumDataBytes);
  if (data.size() > maximumDataBytes) throw RenderError(RenderError::Kind::tooLarge);
  auto decoded = platform::text::decodeTakingOver(std::move(data), platform::text::UTF8ByteOrderMark::optional);
  if (!decoded) throw RenderError(RenderError::Kind::unsupportedEncoding);
  return std::move(decoded->text);
}

struct PageInput {
  const std::string& fileURL;
  const std::string& extension;  // lower-cased
  const std::string& title;
};

// Each kind's page, in kind order.
struct Page {
  DeveloperPreviewKind kind;
  DeveloperPreviewDocument (*render)(const PageInput& file);
};
using K = DeveloperPreviewKind;
constexpr std::array<Page, 9> pages{{
    {K::database, [](const PageInput& file) { return renderSQLite(file.fileURL); }},
    {K::font, [](const PageInput& file) { return renderFont(file.fileURL); }},
    {K::json, [](const PageInput& file) { return renderJSONTakingOver(readText(file.fileURL), file.title); }},
    {K::csv, [](const PageInput& file) { return renderTable(readText(file.fileURL), ',', file.title); }},
    {K::tsv, [](const PageInput& file) { return renderTable(readText(file.fileURL), '\t', file.title); }},
    {K::log, [](const PageInput& file) { return renderLog(readText(file.fileURL), file.title); }},
    {K::yaml, [](const PageInput& file) { return renderKeyValue(readText(file.fileURL), ':', file.title); }},
    {K::toml, [](const PageInput& file) { return renderKeyValue(readText(file.fileURL), '=', file.title); }},
    {K::code,
     [](const PageInput& file) {
       const std::string language = file.extension.empty() ? "TEXT" : platform::text::uppercased(file.extension);
       return renderCode(readText(file.fileURL), language, file.title);
     }},
}};
static_assert(rowsFollowCases(pages, &Page::kind, DeveloperPreviewKinds::rows.size()), "one page per kind, in kind order");

}  // namespace

DeveloperPreviewDocument render(const std::string& fileURL) {
  const std::string extension = platform::text::lowercased(platform::path::extension(fileURL));
  const std::string title = pageTitle(fileURL);
  // A file of no kind, as one the user asked this preview for, is shown as code.
  const DeveloperPreviewKindRow* row = DeveloperPreviewKinds::kindOf(fileURL);
  const DeveloperPreviewKind kind = row != nullptr ? row->kind : DeveloperPreviewKind::code;
  return pages[static_cast<std::size_t>(kind)].render({fileURL, extension, title});
}

}  // namespace orvane::DeveloperPreviewRenderer
