// The renderer's entry: the page is chosen by the file's extension. Databases
// and fonts are read by their own pages; every other file is text, read
// within the size limit and decoded.
#include "DeveloperQuickLook/DeveloperPreviewRenderer.hpp"

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "Platform/FileData.hpp"
#include "Platform/Path.hpp"
#include "Platform/Text.hpp"
#include "Platform/TextDecoding.hpp"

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

}  // namespace

DeveloperPreviewDocument render(const std::string& fileURL) {
  const std::string ext = platform::text::lowercased(platform::path::extension(fileURL));
  const std::string title = pageTitle(fileURL);

  if (ext == "sqlite" || ext == "sqlite3" || ext == "db") return renderSQLite(fileURL);
  if (ext == "otf" || ext == "ttf" || ext == "ttc") return renderFont(fileURL);

  std::string text = readText(fileURL);
  if (ext == "json") return renderJSONTakingOver(std::move(text), title);
  if (ext == "csv") return renderTable(text, ',', title);
  if (ext == "tsv") return renderTable(text, '\t', title);
  if (ext == "log") return renderLog(text, title);
  if (ext == "yaml" || ext == "yml") return renderKeyValue(text, ':', title);
  if (ext == "toml") return renderKeyValue(text, '=', title);
  if (ext == "xml") return renderCode(text, "XML", title);
  return renderCode(text, ext.empty() ? "TEXT" : platform::text::uppercased(ext), title);
}

}  // namespace orvane::DeveloperPreviewRenderer
