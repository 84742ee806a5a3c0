// The CSV/TSV page: a small state machine over the text that understands
// double-quoted fields with doubled quotes inside them. The delimiter, the
// quote and the line ends are ASCII, so working on UTF-8 bytes is working on
// Unicode scalars.
#include <vector>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "Platform/Core/HTMLEscaping.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

struct Record {
  std::vector<std::string> fields;  // at most maximumTableColumns
  bool cut = false;                 // had more fields than kept
};

// Stops after maximumTableRows + 1 records, so that an enormous file costs
// the work of its first records only; fields past the column limit are
// counted, never stored.
class TableParser {
 public:
  explicit TableParser(char delimiter) : delimiter_(delimiter) {}

  std::vector<Record> parse(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n && records_.size() <= maximumTableRows; ++i) {
      const char c = text[i];
      if (c == '"') {
        if (inQuotes_ && i + 1 < n && text[i + 1] == '"') {
          field_ += '"';
          ++i;
        } else {
          inQuotes_ = !inQuotes_;
        }
      } else if (c == delimiter_ && !inQuotes_) {
        endField();
      } else if (!inQuotes_ && (c == '\n' || (c == '\r' && i + 1 < n && text[i + 1] == '\n'))) {
        if (c == '\r') ++i;
        endField();
        endRecord();
        inQuotes_ = false;
      } else if (c == '\r') {
        // Any other carriage return is dropped, inside quotes too.
      } else {
        field_ += c;
      }
    }
    if (!field_.empty() || fieldCount_ > 0) {
      endField();
      endRecord();
    }
    return std::move(records_);
  }

 private:
  void endField() {
    if (fieldCount_ < maximumTableColumns) {
      record_.fields.push_back(std::move(field_));
    } else {
      record_.cut = true;
    }
    ++fieldCount_;
    field_.clear();
  }

  void endRecord() {
    records_.push_back(std::move(record_));
    record_ = Record();
    fieldCount_ = 0;
  }

  char delimiter_;
  bool inQuotes_ = false;
  std::string field_;
  Record record_;
  std::size_t fieldCount_ = 0;
  std::vector<Record> records_;
};

}  // namespace

DeveloperPreviewDocument renderTable(std::string_view text, char delimiter, std::string_view title) {
  std::vector<Record> records = TableParser(delimiter).parse(text);

  bool truncated = false;
  if (records.size() > maximumTableRows) {
    records.resize(maximumTableRows);
    truncated = true;
  } else {
    for (const auto& record : records) truncated = truncated || record.cut;
  }

  std::string out = openPage(delimiter == ',' ? "CSV" : "TSV", title, text.size() * 2);
  if (truncated) out += truncationBanner;
  out += "<div class=tablewrap><table>";
  if (!records.empty()) {
    // The empty corner cell stands above the row-number column, so that each
    // heading sits above its own column.
    out += "<thead><tr><th></th>";
    for (const auto& field : records.front().fields) {
      out += "<th>";
      platform::html::appendEscaped(out, field);
      out += "</th>";
    }
    out += "</tr></thead>";
  }
  out += "<tbody>";
  for (std::size_t k = 1; k < records.size(); ++k) {
    out += "<tr><th class=row>";
    out += std::to_string(k + 1);
    out += "</th>";
    for (const auto& field : records[k].fields) {
      out += "<td>";
      platform::html::appendEscaped(out, field);
      out += "</td>";
    }
    out += "</tr>";
  }
  out += "</tbody></table></div>";
  closePage(out);
  return {std::move(out), std::string(title), truncated};
}

}  // namespace orvane::DeveloperPreviewRenderer
