// The SQLite page: one closed section per user table, index, view and trigger
// with its CREATE statement and, for tables, a few sample rows.
//
// The file comes from anywhere, so the connection is built to neither write
// nor run anything the file brings: a read-only open that never creates a
// file beside the database (immutable, or of a private copy when committed
// pages still wait in a -wal file), SQLite's defensive mode with an
// untrusted schema, triggers, views and the FTS3 tokenizer interface
// switched off, no attached databases, a deadline on all work, virtual
// tables not read and generated columns not computed. Every identifier from
// the file is quoted. Everything the page will hold, schema text and cells
// of every kind, is counted against one budget.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <cstring>
#include <memory>
#include <vector>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "Platform/FileData.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/HTMLEscaping.hpp"
#include "Platform/Path.hpp"
#include "Platform/TextDecoding.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

constexpr std::uint64_t maximumDatabaseBytes = 100'663'296;
constexpr std::size_t maximumSchemaObjects = 200;
constexpr std::size_t maximumSampleRows = 100;
// Bytes of schema text and sample cells, as escaped on the page, with their
// markup: a damaged file can point every table at the same large rows, and
// a million empty cells make a page too.
constexpr std::size_t maximumPageBytes = 24 * 1024 * 1024;
constexpr std::size_t cellMarkup = std::string_view("<td></td>").size();
constexpr std::size_t rowMarkup = std::string_view("<tr></tr>").size();
constexpr std::size_t sectionMarkup =
    std::string_view("<details><summary><b></b><span class=meta></span></summary><pre></pre></details>").size() +
    std::string_view("<div class=tablewrap><table><tbody></tbody></table></div>").size();
constexpr auto maximumWork = std::chrono::seconds(5);

constexpr std::string_view badge = "SQLITE \xC2\xB7 READ ONLY";
constexpr std::string_view queryOnly = "PRAGMA query_only=ON";
// Internal objects are exactly those whose names begin with "sqlite_"; LIKE
// would also hide user tables such as SQLiteCache ("_" is a wildcard and LIKE
// ignores case). One row more than shown tells whether the cap cut something.
constexpr std::string_view schemaQuery =
    "SELECT name, type, sql FROM sqlite_master WHERE substr(name, 1, 7) IS NOT 'sqlite_' ORDER BY type, name "
    "LIMIT 201";
constexpr std::string_view noSampleRows = "<div class=empty>No sample rows.</div>";
constexpr std::string_view noObjects = "<div class=empty>No user tables or indexes.</div>";

using Row = std::vector<std::string>;

struct QueryResult {
  std::vector<Row> rows;
  bool failed = false;     // preparing or a step failed
  bool cut = false;        // more rows than asked for, or the byte budget ran out
};

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

std::string quotedIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// "file:" URI of a path, so that the open can say immutable=1.
std::string immutableURI(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '.' || c == '-' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 0xF];
    }
  }
  // A path that begins with "//" would read as an authority.
  if (path.starts_with("//")) uri.insert(5, "//");
  return uri + "?immutable=1";
}

int stopPastDeadline(void* deadline) {
  return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(deadline) ? 1 : 0;
}

// Takes `size` bytes from `budget`; false when they do not fit.
bool charge(std::size_t* budget, std::size_t size) {
  if (budget == nullptr) return true;
  if (size > *budget) return false;
  *budget -= size;
  return true;
}

// Runs one statement, reading at most `rowLimit` rows (and one more to know
// whether there were more) within `pageBudget` bytes of page.
QueryResult query(sqlite3* db, const std::string& sql, std::size_t rowLimit, std::size_t* pageBudget = nullptr) {
  QueryResult result;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
    sqlite3_finalize(raw);
    result.failed = true;
    return result;
  }
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
  const int columns = sqlite3_column_count(raw);
  while (true) {
    const int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) {
      result.failed = true;
      break;
    }
    if (result.rows.size() == rowLimit) {
      result.cut = true;
      break;
    }
    Row row;
    row.reserve(static_cast<std::size_t>(columns));
    std::size_t size = rowMarkup;
    for (int column = 0; column < columns; ++column) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
      row.push_back(text == nullptr ? std::string("NULL")
                                    : platform::text::decodeUTF8Repairing(std::string_view(text, std::strlen(text))));
      size += cellMarkup + platform::html::escapedSize(row.back());
    }
    if (!charge(pageBudget, size)) {
      result.cut = true;
      break;
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

const std::string& field(const Row& row, std::size_t index) {
  static const std::string empty;
  return index < row.size() ? row[index] : empty;
}

// The tables SQLite itself calls virtual: reading one runs its module's
// code, so they are shown but not sampled. Absent when SQLite cannot say.
std::optional<std::set<std::string>> virtualTables(sqlite3* db) {
  const QueryResult tables = query(db, "SELECT name, type FROM pragma_table_list WHERE schema = 'main'", 1u << 20);
  if (tables.failed || tables.cut) return std::nullopt;
  std::set<std::string> names;
  for (const auto& table : tables.rows)
    if (table.size() > 1 && table[1] == "virtual") names.insert(table[0]);
  return names;
}

// The sample query: every column, except generated columns that SQLite would
// compute from the file's expressions on each read (stored ones are data).
std::string sampleQuery(sqlite3* db, const std::string& table) {
  const std::string from = " FROM " + quotedIdentifier(table) + " LIMIT " + std::to_string(maximumSampleRows + 1);
  const QueryResult columns = query(db, "PRAGMA table_xinfo(" + quotedIdentifier(table) + ")", 32768);
  bool computed = false;
  std::string list;
  for (const auto& column : columns.rows) {
    if (field(column, 6) == "2") {
      computed = true;
      continue;
    }
    if (!list.empty()) list += ", ";
    list += quotedIdentifier(field(column, 1));
  }
  if (columns.failed || !computed) return "SELECT *" + from;
  return "SELECT " + (list.empty() ? std::string("NULL") : list) + from;
}

// A private 0700 folder holding a copy of the database and its -wal file,
// removed with them (and whatever SQLite added) when done. Committed pages
// still in the log are seen by opening the copy, without a file ever being
// created beside the original.
class PrivateCopy {
 public:
  ~PrivateCopy() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& database() const { return database_; }

  // A copy when `path` has a non-empty -wal file and both fit `limit`;
  // absent otherwise, or when copying fails.
  static std::unique_ptr<PrivateCopy> make(const std::string& path, std::uint64_t limit) {
    platform::FileDescriptor log(openRegular(path + "-wal"));
    struct stat logInfo {};
    if (log.get() < 0 || ::fstat(log.get(), &logInfo) != 0 || logInfo.st_size == 0) return nullptr;
    platform::FileDescriptor database(openRegular(path));
    struct stat info {};
    if (database.get() < 0 || ::fstat(database.get(), &info) != 0) return nullptr;
    if (static_cast<std::uint64_t>(info.st_size) > limit || static_cast<std::uint64_t>(logInfo.st_size) > limit)
      return nullptr;
    auto copy = std::make_unique<PrivateCopy>();
    std::string pattern = (std::filesystem::temp_directory_path() / ".orvane-sqlite-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return nullptr;
    copy->folder_ = pattern;
    copy->database_ = pattern + "/database";
    if (!copyAll(database.get(), info.st_size, copy->database_) ||
        !copyAll(log.get(), logInfo.st_size, copy->database_ + "-wal"))
      return nullptr;
    return copy;
  }

 private:
  static int openRegular(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  static bool copyAll(int from, off_t size, const std::string& to) {
    platform::FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) return false;
    off_t offset = 0;
    while (offset < size) {
      ssize_t n = ::sendfile(out.get(), from, &offset, static_cast<std::size_t>(size - offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
    }
    return true;
  }

  std::string folder_;
  std::string database_;
};

// `immutable`: the file is read as it is, without its -wal file; a private
// copy is opened plainly, so that SQLite reads its log.
Connection openReadOnly(const std::string& path, bool immutable) {
  sqlite3* raw = nullptr;
  const std::string uri = immutable ? immutableURI(path) : path;
  const int status = sqlite3_open_v2(uri.c_str(), &raw,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (immutable ? SQLITE_OPEN_URI : 0),
                                     nullptr);
  Connection db(raw);
  if (status != SQLITE_OK || raw == nullptr) throw RenderError(RenderError::Kind::invalidDatabase);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_exec(raw, std::string(queryOnly).c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(raw, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
  return db;
}

}  // namespace

DeveloperPreviewDocument renderSQLite(const std::string& fileURL) {
  const std::string title = pageTitle(fileURL);
  std::optional<std::uint64_t> size;
  try {
    size = platform::file::size(fileURL);
  } catch (const platform::FileError&) {
    throw RenderError(RenderError::Kind::tooLarge);
  }
  if (!size || *size > maximumDatabaseBytes) throw RenderError(RenderError::Kind::tooLarge);

  auto copy = PrivateCopy::make(fileURL, maximumDatabaseBytes);
  Connection db = openReadOnly(copy ? copy->database() : fileURL, copy == nullptr);
  auto deadline = std::chrono::steady_clock::now() + maximumWork;
  sqlite3_progress_handler(db.get(), 1000, stopPastDeadline, &deadline);

  // A file that is not a database, is encrypted or damaged fails here, on the
  // first statement: that is a failure, not an empty database.
  std::size_t pageBudget = maximumPageBytes;
  QueryResult schema = query(db.get(), std::string(schemaQuery), maximumSchemaObjects, &pageBudget);
  if (schema.failed) throw RenderError(RenderError::Kind::invalidDatabase);
  bool truncated = schema.cut;
  const auto virtualNames = virtualTables(db.get());

  std::string body;
  for (const auto& object : schema.rows) {
    const std::string& name = field(object, 0);
    const std::string& type = field(object, 1);
    const std::string& sql = field(object, 2);
    std::string sample;
    if (type == "table") {
      QueryResult rows;
      const bool sampled = virtualNames && !virtualNames->contains(name) && charge(&pageBudget, sectionMarkup);
      if (sampled) rows = query(db.get(), sampleQuery(db.get(), name), maximumSampleRows, &pageBudget);
      truncated = truncated || rows.cut;
      if (rows.rows.empty()) {
        sample = noSampleRows;
      } else {
        sample = "<div class=tablewrap><table><tbody>";
        for (const auto& row : rows.rows) {
          sample += "<tr>";
          for (const auto& value : row) {
            sample += "<td>";
            platform::html::appendEscaped(sample, value);
            sample += "</td>";
          }
          sample += "</tr>";
        }
        sample += "</tbody></table></div>";
      }
    }
    body += "<details><summary><b>";
    platform::html::appendEscaped(body, name);
    body += "</b><span class=meta>";
    platform::html::appendEscaped(body, type);
    body += "</span></summary><pre>";
    platform::html::appendEscaped(body, sql);
    body += "</pre>";
    body += sample;
    body += "</details>";
  }
  if (schema.rows.empty()) body = noObjects;
  // Work cut off by the deadline leaves sections without their rows.
  if (std::chrono::steady_clock::now() > deadline) truncated = true;
  db.reset();

  std::string out = openPage(badge, title, body.size() + truncationBanner.size());
  if (truncated) out += truncationBanner;
  out += body;
  closePage(out);
  return {std::move(out), title, truncated};
}

}  // namespace orvane::DeveloperPreviewRenderer
