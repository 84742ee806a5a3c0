// The three line pages (code, log, key-value) share one layout: a table of
// numbered lines, at most maximumCodeLines of them, and at most
// maximumLinePageBytes of page: a 12 MiB line of quotes would otherwise
// grow eighteen-fold.
#include <algorithm>
#include <vector>

#include "DeveloperQuickLook/CodeHighlighter_p.hpp"
#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "Platform/Core/HTMLEscaping.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

struct Lines {
  std::vector<std::string_view> kept;
  bool truncated = false;
};

// A line feed ends a line, and a carriage return just before it belongs to
// the line end. n line ends make n + 1 lines: a text that ends with a line
// end has a last, empty line, and an empty text is one empty line. The
// first maximumCodeLines are kept; the page is cut only when a line past
// them holds something, since a final empty line that does not fit hides
// nothing.
Lines splitLines(std::string_view text) {
  Lines lines;
  std::size_t start = 0;  // where a line begins: every line end starts one
  while (true) {
    if (lines.kept.size() == maximumCodeLines) {
      lines.truncated = start < text.size();
      break;
    }
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.kept.push_back(text.substr(start));
      break;
    }
    std::size_t end = feed;
    if (end > start && text[end - 1] == '\r') --end;
    lines.kept.push_back(text.substr(start, end - start));
    start = feed + 1;
  }
  return lines;
}

constexpr std::size_t maximumLinePageBytes = 64u << 20;
// The most page one byte of a line can make: two double quotes, a string
// that opens and closes at once, become a string span of 38 bytes.
constexpr std::size_t maximumExpansion = 19;
constexpr std::size_t rowMarkup = 64;

// `line` cut to at most `bytes`, at a character boundary.
std::string_view cutLine(std::string_view line, std::size_t bytes) {
  if (line.size() <= bytes) return line;
  while (bytes > 0 && (static_cast<unsigned char>(line[bytes]) & 0xC0) == 0x80) --bytes;
  return line.substr(0, bytes);
}

enum class LogLevel { error, warn, debug, normal };

LogLevel levelOf(std::string_view line) {
  const std::string upper = platform::text::uppercased(line);
  if (upper.find("ERROR") != std::string::npos || upper.find("FATAL") != std::string::npos) return LogLevel::error;
  if (upper.find("WARN") != std::string::npos) return LogLevel::warn;
  if (upper.find("DEBUG") != std::string::npos || upper.find("TRACE") != std::string::npos) return LogLevel::debug;
  return LogLevel::normal;
}

constexpr std::string_view rowClass(LogLevel level) {
  constexpr std::string_view names[] = {"error", "warn", "debug", "normal"};
  return names[static_cast<int>(level)];
}

// Builds the page; `appendRow(out, number, line)` writes one row.
template <class AppendRow>
DeveloperPreviewDocument linePage(std::string_view text, std::string_view badge, std::string_view title,
                                  AppendRow appendRow) {
  const Lines lines = splitLines(text);
  std::string out = openPage(badge, title, std::min(text.size() * 2, maximumLinePageBytes));
  const std::size_t bannerAt = out.size();
  const std::size_t limit = out.size() + maximumLinePageBytes;
  bool truncated = lines.truncated;
  out += "<div class=codewrap><table class=code>";
  std::size_t number = 0;
  for (const auto line : lines.kept) {
    const std::size_t room = out.size() + rowMarkup < limit ? (limit - out.size() - rowMarkup) / maximumExpansion : 0;
    const std::string_view shown = cutLine(line, room);
    const bool cut = shown.size() < line.size();
    if (cut) truncated = true;
    if (cut && shown.empty()) break;
    appendRow(out, ++number, shown);
    if (cut) break;
  }
  out += "</table></div>";
  if (truncated) out.insert(bannerAt, truncationBanner);
  closePage(out);
  return {std::move(out), std::string(title), truncated};
}

void appendRowStart(std::string& out, std::size_t number) {
  out += "<td class=ln>";
  out += std::to_string(number);
  out += "</td><td><code>";
}

constexpr std::string_view rowEnd = "</code></td></tr>";

}  // namespace

DeveloperPreviewDocument renderCode(std::string_view text, std::string_view language, std::string_view title) {
  return linePage(text, language.empty() ? "TEXT" : language, title,
                  [](std::string& out, std::size_t number, std::string_view line) {
                    out += "<tr>";
                    appendRowStart(out, number);
                    appendHighlightedLine(out, line);
                    out += rowEnd;
                  });
}

DeveloperPreviewDocument renderLog(std::string_view text, std::string_view title) {
  return linePage(text, "LOG", title, [](std::string& out, std::size_t number, std::string_view line) {
    out += "<tr class='";
    out += rowClass(levelOf(line));
    out += "'>";
    appendRowStart(out, number);
    platform::html::appendEscaped(out, line);
    out += rowEnd;
  });
}

DeveloperPreviewDocument renderKeyValue(std::string_view text, char separator, std::string_view title) {
  return linePage(text, separator == ':' ? "YAML" : "TOML", title,
                  [separator](std::string& out, std::size_t number, std::string_view line) {
                    out += "<tr>";
                    appendRowStart(out, number);
                    const std::size_t at = line.find(separator);
                    if (at == std::string_view::npos) {
                      appendHighlightedLine(out, line);
                    } else {
                      out += "<span class=key>";
                      platform::html::appendEscaped(out, line.substr(0, at));
                      out += "</span>";
                      platform::html::appendEscaped(out, line.substr(at));
                    }
                    out += rowEnd;
                  });
}

}  // namespace orvane::DeveloperPreviewRenderer
