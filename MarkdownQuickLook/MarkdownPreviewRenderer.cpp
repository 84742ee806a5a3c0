#include "MarkdownQuickLook/MarkdownPreviewRenderer.hpp"

#include <utility>

#include "Platform/Core/HTMLEscaping.hpp"
#include "Platform/Core/LargePages.hpp"
#include "MarkdownQuickLook/MarkdownPageStyle_p.hpp"
#include "MarkdownQuickLook/SafeHTMLVisitor_p.hpp"
#include "MarkdownQuickLook/MarkdownDocument_p.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Regex.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextScanning.hpp"

namespace orvane {
namespace {

constexpr std::string_view pageStart =
    "<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"
    "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "  <meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src cid:; style-src "
    "'unsafe-inline'; script-src 'none'; connect-src 'none'; media-src 'none'; object-src 'none'; frame-src "
    "'none'; base-uri 'none'; form-action 'none'\">\n  <title>";
constexpr std::string_view afterTitle = "</title>\n  <style>";
constexpr std::string_view afterStyle =
    "</style>\n</head>\n<body>\n  <main>\n    <header class=\"document-header\">\n"
    "      <span class=\"file-badge\">MARKDOWN</span>\n      <span class=\"file-name\">";
constexpr std::string_view afterFileName = "</span>\n    </header>\n    ";
constexpr std::string_view afterNotices = "\n    ";
constexpr std::string_view beforeArticle = "\n    <article>";
constexpr std::string_view pageEnd = "</article>\n  </main>\n</body>\n</html>";

constexpr std::string_view mdxNotice =
    "MDX preview renders Markdown only. JSX and imports are displayed as text and are never executed.";
constexpr std::string_view codeChunkNotice =
    "Executable code chunks are shown for review and are never run by Quick Look.";
// Shown when the document's shape is beyond what the parser handles safely.
constexpr std::string_view plainTextNotice =
    "This document is too complex to preview as formatted Markdown; it is shown as plain text.";

constexpr std::size_t frontMatterShown = 12;

struct FrontMatter {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string_view body;  // within the text that was split
};

std::string normalizedLineEnds(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  std::size_t plain = 0;
  for (std::size_t i = source.find("\r\n"); i != std::string_view::npos; i = source.find("\r\n", i + 2)) {
    out.append(source, plain, i - plain);
    plain = i + 1;  // keep the LF
  }
  out.append(source, plain, source.size() - plain);
  return out;
}

std::string_view trimmingQuotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// Splits `text`, whose line ends are LF already.
FrontMatter splitFrontMatter(std::string_view text) {
  FrontMatter result;
  result.body = text;

  std::size_t firstEnd = text.find('\n');
  if (firstEnd == std::string_view::npos) return result;
  if (platform::text::trimmingSpacesAndTabs(text.substr(0, firstEnd)) != "---") return result;

  // The closing line: the first later line that trims to "---" or "...".
  std::size_t lineStart = firstEnd + 1;
  std::size_t closeStart = std::string_view::npos, closeEnd = 0;
  while (lineStart <= text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view trimmed = platform::text::trimmingSpacesAndTabs(text.substr(lineStart, lineEnd - lineStart));
    if (trimmed == "---" || trimmed == "...") {
      closeStart = lineStart;
      closeEnd = lineEnd;
      break;
    }
    if (lineEnd == text.size()) break;
    lineStart = lineEnd + 1;
  }
  if (closeStart == std::string_view::npos) return result;

  for (std::size_t start = firstEnd + 1; start < closeStart;) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = platform::text::trimmingSpacesAndTabs(line.substr(0, colon));
    if (key.empty()) continue;
    std::string_view value = trimmingQuotes(platform::text::trimmingSpacesAndTabs(line.substr(colon + 1)));
    result.entries.emplace_back(std::string(key), std::string(value));
  }
  result.body = closeEnd >= text.size() ? std::string_view() : text.substr(closeEnd + 1);
  return result;
}

// Three backticks, optional white space, an opening brace: a code chunk that
// Quarto or R Markdown would run.
bool hasExecutableChunk(std::string_view body) {
  static const platform::Regex chunk("```\\s*\\{");
  return chunk.contains(body);
}

void appendNotice(std::string& out, std::string_view text) {
  out += "<aside class=\"notice\"><span aria-hidden=\"true\">\u25CF</span> ";
  platform::html::appendEscaped(out, text);
  out += "</aside>";
}

void appendFrontMatter(std::string& out, const FrontMatter& frontMatter) {
  if (frontMatter.entries.empty()) return;
  out += "<section class=\"front-matter\"><div class=\"section-label\">FRONT MATTER</div><dl>";
  for (std::size_t i = 0; i < frontMatter.entries.size() && i < frontMatterShown; ++i) {
    out += "<div><dt>";
    platform::html::appendEscaped(out, frontMatter.entries[i].first);
    out += "</dt><dd>";
    platform::html::appendEscaped(out, frontMatter.entries[i].second);
    out += "</dd></div>";
  }
  out += "</dl></section>";
}

}  // namespace

MarkdownPreview MarkdownPreviewRenderer::render(std::string_view source, std::string_view fileName) {
  std::string extension = platform::text::lowercased(platform::path::extension(fileName));
  // CR LF line ends become LF; the copy is made only when there are any.
  std::string normalized;
  if (source.find("\r\n") != std::string_view::npos) normalized = normalizedLineEnds(source);
  FrontMatter frontMatter = splitFrontMatter(normalized.empty() ? source : std::string_view(normalized));

  std::string notices;
  if (extension == "mdx") appendNotice(notices, mdxNotice);
  if ((extension == "qmd" || extension == "rmd") && hasExecutableChunk(frontMatter.body))
    appendNotice(notices, codeChunkNotice);

  // One growing text: the body, the bulk of the page, is rendered in place.
  // Its text comes out escaped, and every node adds a tag or two: room for
  // an ordinary page, so that it is never copied to grow. A large page is
  // reserved before the parse, which works in it first (its nodes are not
  // counted yet: one per 8 bytes of text is more than ordinary prose has);
  // a small one after it, in memory the parse may have given back. Plain
  // text takes exactly its escaped size.
  const std::size_t head = markdownPageStyle.size() + rawMarkdownStyle.size() + 2048 + notices.size() +
                           plainTextNotice.size() + 128 + 32 * frontMatter.entries.size();
  const std::size_t text = frontMatter.body.size() + frontMatter.body.size() / 4;
  std::string html;
  if (const std::size_t large = head + text + frontMatter.body.size(); MarkdownDocument::scratchUsed(large) > 0)
    html.reserve(large);
  auto document = MarkdownDocument::parse(frontMatter.body, {}, &html);
  if (!document) appendNotice(notices, plainTextNotice);
  html.reserve(head + (document ? text + document->nodeCount() * 8 : platform::html::escapedSize(frontMatter.body) + 64));
  platform::memory::preferLargePages(html.data(), html.capacity());
  html += pageStart;
  platform::html::appendEscaped(html, fileName);
  html += afterTitle;
  html += markdownPageStyle;
  if (!document) html += rawMarkdownStyle;
  html += afterStyle;
  platform::html::appendEscaped(html, fileName);
  html += afterFileName;
  html += notices;
  html += afterNotices;
  appendFrontMatter(html, frontMatter);
  html += beforeArticle;
  SafeHTMLVisitor visitor;
  if (document) {
    visitor.render(*document, document->root(), html);
  } else {
    html += "<pre class=\"raw-markdown\"><code>";
    platform::html::appendEscaped(html, frontMatter.body);
    html += "</code></pre>";
  }
  html += pageEnd;
  return {std::move(html), std::move(visitor.attachments)};
}

}  // namespace orvane
