// The SQLite page: one closed section per user table, index, view and trigger
// with its CREATE statement and, for tables, a few sample rows.
//
// The file comes from anywhere, so the connection is built to neither write
// nor run anything the file brings: a read-only open that never creates a
// file beside the database (immutable, or of a private copy when committed
// pages still wait in a -wal file: SQLitePrivateCopy_p.hpp), SQLite's
// defensive mode with an untrusted schema, triggers, views and the FTS3
// tokenizer interface switched off, no attached databases, a deadline on all
// work, virtual tables not read and generated columns not computed. Every
// identifier from the file is quoted. Everything the page will hold, schema
// text and cells of every kind, is counted against one budget, and no value
// larger than that is ever read.
//
// SQLite parses the whole schema before a connection's first statement, and
// a file can make that parse cost minutes and gigabytes (long CREATE
// statements of tiny expressions). So the objects are listed from the
// schema table alone, on a connection that leaves the schema unparsed; a
// second connection parses it, for the sample rows, only when all its
// statements together are small.
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <queue>
#include <set>
#include <tuple>
#include <vector>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "DeveloperQuickLook/SQLitePrivateCopy_p.hpp"
#include "Platform/Core/HTMLEscaping.hpp"
#include "Platform/Core/TextDecoding.hpp"
#include "Platform/Files/FileData.hpp"

namespace orvane::DeveloperPreviewRenderer {
namespace {

constexpr std::uint64_t maximumDatabaseBytes = 100'663'296;
constexpr std::size_t maximumSchemaObjects = 200;
// The most rows of the schema table read to find them: SQLite itself takes
// minutes to parse a schema of far fewer objects, and a file can hold
// millions of tiny rows, each costing a microsecond or two to read.
constexpr std::size_t maximumSchemaRows = 100'000;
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
// The longest type or name listed, and the most of one CREATE statement shown.
constexpr int maximumNameBytes = 64 * 1024;
constexpr std::size_t maximumStatementBytes = 1024 * 1024;
// The most schema text SQLite parses for the sample rows, all statements
// together: the parse can take some 250 times its text in memory and a
// second or two per megabyte (a view of "VALUES (1),(1),...", each row a
// query of its own).
constexpr std::uint64_t maximumParsedSchemaBytes = 256 * 1024;
// The most objects in a schema that SQLite parses for the sample rows: it
// finds each object's name among those before it in a table of at most 64
// lists, in time that grows with the square of their number (45,000 tiny
// tables, in a megabyte of schema, cost it a second).
constexpr std::size_t maximumParsedSchemaObjects = 10'000;
// The most objects of a file whose virtual tables SQLite is asked for
// (virtualTables).
constexpr std::size_t maximumObjectsListedBySQLite = 2'000;

constexpr std::string_view badge = "SQLITE \xC2\xB7 READ ONLY";
constexpr std::string_view queryOnly = "PRAGMA query_only=ON";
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
      result.cut = step == SQLITE_TOOBIG;  // a value larger than the page
      break;
    }
    if (result.rows.size() == rowLimit) {
      result.cut = true;
      break;
    }
    Row row;
    row.reserve(static_cast<std::size_t>(columns));
    // A row that cannot fit is not copied: each value is weighed before it
    // is, at its length (no byte repairs or escapes to fewer), so that a row
    // of values that each fit but together hold the whole file costs no
    // second copy of it.
    std::size_t size = rowMarkup, least = rowMarkup;
    bool fits = true;
    for (int column = 0; column < columns; ++column) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
      const std::string_view value = text == nullptr ? "NULL" : std::string_view(text, std::strlen(text));
      least += cellMarkup + value.size();
      fits = pageBudget == nullptr || least <= *pageBudget;
      if (!fits) break;
      row.push_back(text == nullptr ? std::string(value) : platform::text::decodeUTF8Repairing(value));
      size += cellMarkup + platform::html::escapedSize(row.back());
    }
    if (!fits || !charge(pageBudget, size)) {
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
// code, so they are shown but not sampled. Absent when SQLite cannot say,
// or would take too long to: its list of tables looks up each view and
// virtual table from the start of all `objects`, in time that grows with
// their square (35,000 views in a megabyte of schema cost it half a minute,
// out of reach of the deadline). A file with no statement that says
// "virtual", as SQLite needs to make such a table, has none to ask about.
std::optional<std::set<std::string>> virtualTables(sqlite3* db, std::size_t objects) {
  const QueryResult mentions = query(db, "SELECT 1 FROM sqlite_master WHERE sql LIKE '%virtual%' LIMIT 1", 1);
  if (mentions.failed) return std::nullopt;
  if (mentions.rows.empty()) return std::set<std::string>{};
  if (objects > maximumObjectsListedBySQLite) return std::nullopt;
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

// Where the page reads the database: the file as it is, or a private copy
// with its log.
struct Source {
  std::string path;
  const SQLitePrivateCopy* copy = nullptr;
};

// A connection that reads the schema table only (`parseSchema` false: the
// catalogue's) or one that parses the schema and reads the tables (the
// samples').
Connection openReadOnly(const Source& source, bool parseSchema) {
  sqlite3* raw = nullptr;
  const std::string name = source.copy ? source.copy->name() : immutableURI(source.path);
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (source.copy ? 0 : SQLITE_OPEN_URI);
  const int status =
      sqlite3_open_v2(name.c_str(), &raw, flags, source.copy ? SQLitePrivateCopy::fileSystem() : nullptr);
  Connection db(raw);
  if (status != SQLITE_OK || raw == nullptr) throw RenderError(RenderError::Kind::invalidDatabase);
  // A copy keeps its log's index in memory, without a -shm file.
  if (source.copy) sqlite3_exec(raw, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
  // The catalogue's schema is left unparsed on purpose; this lets the schema
  // table be read all the same. Defensive mode, set below, still forbids
  // writing the schema.
  if (!parseSchema) sqlite3_exec(raw, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_exec(raw, std::string(queryOnly).c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(raw, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
  // No value is read whole that the page could not show: the catalogue's
  // types and names are short, the samples' cells at most a page.
  sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, parseSchema ? static_cast<int>(maximumPageBytes) : maximumNameBytes);
  return db;
}

// One object of the schema table, as the page lists it.
struct SchemaObject {
  std::string type, name;
  std::int64_t rowid = 0;
  bool operator<(const SchemaObject& other) const {
    return std::tie(type, name, rowid) < std::tie(other.type, other.name, other.rowid);
  }
};

struct Catalogue {
  std::vector<SchemaObject> objects;  // the first maximumSchemaObjects by type, then name
  std::uint64_t statementBytes = 0;   // of the statements SQLite parses, counted up to just past the limit
  std::size_t rows = 0;               // of the schema table read, SQLite's own objects' too
  bool complete = true;               // every row of the schema table was read
  bool cut = false;                   // objects were left out
  platform::StringEncoding encoding = platform::StringEncoding::utf8;
};

std::int64_t integer(const char* text) {
  std::int64_t value = 0;
  if (text) std::from_chars(text, text + std::strlen(text), value);
  return value;
}

std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr ? std::string("NULL") : platform::text::decodeUTF8Repairing({text, std::strlen(text)});
}

// The bytes of the CREATE statement in row `rowid` of the schema table, at
// most `most` of them; absent when it is no text (NULL, mostly).
struct Statement {
  std::string bytes;
  std::size_t size = 0;
};
std::optional<Statement> statementBytes(sqlite3* db, std::int64_t rowid, std::size_t most) {
  sqlite3_blob* blob = nullptr;
  std::optional<Statement> statement;
  if (sqlite3_blob_open(db, "main", "sqlite_master", "sql", rowid, 0, &blob) == SQLITE_OK) {
    statement.emplace();
    statement->size = static_cast<std::size_t>(sqlite3_blob_bytes(blob));
    statement->bytes.resize(std::min(statement->size, most));
    if (sqlite3_blob_read(blob, statement->bytes.data(), static_cast<int>(statement->bytes.size()), 0) != SQLITE_OK)
      statement->bytes.clear();
  }
  sqlite3_blob_close(blob);
  return statement;
}

// The length of `bytes` without a last character that was cut off.
std::size_t wholeCharacters(std::string_view bytes) {
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// Where stored text ends for SQLite: at its first NUL character, where its
// schema parse and sqlite3_column_text stop, or at the end of `bytes`.
std::size_t textEnd(std::string_view bytes, platform::StringEncoding encoding) {
  if (encoding == platform::StringEncoding::utf8) return std::min(bytes.find('\0'), bytes.size());
  for (std::size_t unit = 0; unit + 1 < bytes.size(); unit += 2)
    if (bytes[unit] == '\0' && bytes[unit + 1] == '\0') return unit;
  return bytes.size();
}

// Stored text as UTF-8. A text `cutShort` loses its last, partial character.
std::string storedText(std::string bytes, platform::StringEncoding encoding, bool cutShort) {
  using platform::StringEncoding;
  if (encoding == StringEncoding::utf8) {
    if (cutShort) bytes.erase(wholeCharacters(bytes));
    return platform::text::decodeUTF8Repairing(bytes);
  }
  bytes.resize(bytes.size() & ~std::size_t{1});
  if (cutShort && bytes.size() >= 2) {
    const std::size_t last = bytes.size() - 2;
    const auto high = static_cast<unsigned char>(bytes[encoding == StringEncoding::utf16LittleEndian ? last + 1 : last]);
    if (high >= 0xD8 && high <= 0xDB) bytes.resize(last);  // a surrogate whose pair was cut off
  }
  return platform::text::decodeUTF16(bytes, encoding).value_or(std::string());
}

// The longest start of `text`, in whole characters, that escapes to at most
// `bytes`.
std::size_t escapedPrefix(std::string_view text, std::size_t bytes) {
  std::size_t keep = 0, size = 0;
  while (keep < text.size()) {
    std::size_t next = keep + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    size += platform::html::escapedSize(text.substr(keep, next - keep));
    if (size > bytes) break;
    keep = next;
  }
  return keep;
}

// The CREATE statement in row `rowid`, cut to at most `most` bytes of page
// once escaped; `cut` is set when it was cut.
std::string statementText(sqlite3* db, const Catalogue& catalogue, std::int64_t rowid, std::size_t most, bool* cut) {
  auto statement = statementBytes(db, rowid, std::min(most, maximumStatementBytes));
  if (!statement) {
    // NULL and the like, as SQLite writes them.
    const QueryResult value = query(db, "SELECT sql FROM sqlite_master WHERE rowid = " + std::to_string(rowid), 1);
    return value.rows.empty() ? std::string() : field(value.rows[0], 0);
  }
  std::string& bytes = statement->bytes;
  const std::size_t end = textEnd(bytes, catalogue.encoding);
  const bool cutShort = end == bytes.size() && bytes.size() < statement->size;
  bytes.resize(end);
  std::string text = storedText(std::move(bytes), catalogue.encoding, cutShort);
  const std::size_t keep = platform::html::escapedSize(text) <= most ? text.size() : escapedPrefix(text, most);
  *cut = *cut || cutShort || keep < text.size();
  text.resize(keep);
  return text;
}

// Reads the list of objects from the schema table alone, row by row, while
// SQLite leaves the schema unparsed (a file can make that parse take minutes
// and gigabytes): the page lists every object, whatever its statement.
// Absent when the schema table cannot be read at all: not a database.
std::optional<Catalogue> readCatalogue(sqlite3* db, std::chrono::steady_clock::time_point* deadline) {
  Catalogue catalogue;
  std::priority_queue<SchemaObject> kept;  // the first objects in the page's order, the last on top
  std::size_t listed = 0;
  std::string after;       // rowid of the last row read or left out
  bool readable = false;   // the schema table could be read: this is a database
  while (true) {
    // SQLite reads the schema table for its schema while it prepares the
    // first statement. It is stopped there, at its first row: a value of
    // more than a kilobyte stops it at once, and any other before the
    // second row. The schema stays unparsed but for that one short row.
    const int limit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1024);
    sqlite3_progress_handler(db, 1, [](void*) { return 1; }, nullptr);
    sqlite3_stmt* raw = nullptr;
    const std::string from = after.empty() ? " FROM sqlite_master" : " FROM sqlite_master WHERE rowid > " + after;
    const std::string sql = "SELECT rowid, type, name" + from + " ORDER BY rowid";
    const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    sqlite3_progress_handler(db, 1000, stopPastDeadline, deadline);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limit);
    if (prepared != SQLITE_OK || raw == nullptr) {
      sqlite3_finalize(raw);
      if (!readable) return std::nullopt;
      catalogue.complete = false;
      break;
    }
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
    if (after.empty()) {
      const QueryResult encoding = query(db, "PRAGMA encoding", 1);
      const std::string name = encoding.rows.empty() ? "" : field(encoding.rows[0], 0);
      if (name == "UTF-16le") catalogue.encoding = platform::StringEncoding::utf16LittleEndian;
      if (name == "UTF-16be") catalogue.encoding = platform::StringEncoding::utf16BigEndian;
    }
    int step;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
      readable = true;
      if (catalogue.rows == maximumSchemaRows) break;
      ++catalogue.rows;
      after = columnText(raw, 0);
      SchemaObject object{columnText(raw, 1), columnText(raw, 2), integer(after.c_str())};
      // SQLite parses every statement, those of its own objects too.
      if (catalogue.statementBytes <= maximumParsedSchemaBytes)
        if (auto size = statementBytes(db, object.rowid, 0)) catalogue.statementBytes += size->size;
      // SQLite's own objects are exactly those whose names begin with
      // "sqlite_" (so a table named SQLiteCache is the user's).
      if (object.name.starts_with("sqlite_")) continue;
      ++listed;
      kept.push(std::move(object));
      if (kept.size() > maximumSchemaObjects) kept.pop();
    }
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_TOOBIG) {
      // Not a database, or damaged from its first page; or damaged further
      // on, out of time or too long.
      if (!readable) return std::nullopt;
      catalogue.complete = false;
      break;
    }
    // A type or name too long to show: that row is left out, the rest read.
    readable = true;
    catalogue.complete = false;
    const std::string beyond = after.empty() ? "" : " WHERE rowid > " + after;
    const QueryResult next = query(db, "SELECT rowid FROM sqlite_master" + beyond + " ORDER BY rowid LIMIT 1", 1);
    if (next.rows.empty()) break;
    after = field(next.rows[0], 0);
  }
  catalogue.cut = !catalogue.complete || listed > maximumSchemaObjects;
  catalogue.objects.resize(kept.size());
  for (auto object = catalogue.objects.rbegin(); object != catalogue.objects.rend(); ++object) {
    *object = kept.top();
    kept.pop();
  }
  return catalogue;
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

  const auto copy = SQLitePrivateCopy::make(fileURL, maximumDatabaseBytes);
  const Source source{fileURL, copy.get()};
  auto deadline = std::chrono::steady_clock::now() + maximumWork;

  // A file that is not a database, is encrypted or damaged fails here, on
  // the first statement: that is a failure, not an empty database.
  Connection db = openReadOnly(source, false);
  const auto catalogue = readCatalogue(db.get(), &deadline);
  if (!catalogue) throw RenderError(RenderError::Kind::invalidDatabase);
  bool truncated = catalogue->cut;

  // The sample rows need the schema parsed, which only a small one is.
  Connection sampler;
  std::optional<std::set<std::string>> virtualNames;
  if (catalogue->complete && catalogue->statementBytes <= maximumParsedSchemaBytes &&
      catalogue->rows <= maximumParsedSchemaObjects) {
    sampler = openReadOnly(source, true);
    sqlite3_progress_handler(sampler.get(), 1000, stopPastDeadline, &deadline);
    virtualNames = virtualTables(sampler.get(), catalogue->rows);
  }

  std::size_t pageBudget = maximumPageBytes;
  std::string body;
  for (const auto& object : catalogue->objects) {
    if (!charge(&pageBudget, sectionMarkup + platform::html::escapedSize(object.name) +
                                 platform::html::escapedSize(object.type))) {
      truncated = true;
      break;
    }
    const std::string sql = statementText(db.get(), *catalogue, object.rowid, pageBudget, &truncated);
    charge(&pageBudget, platform::html::escapedSize(sql));
    std::string sample;
    if (object.type == "table") {
      QueryResult rows;
      const bool sampled = virtualNames && !virtualNames->contains(object.name);
      if (sampled) rows = query(sampler.get(), sampleQuery(sampler.get(), object.name), maximumSampleRows, &pageBudget);
      // Rows left unread because the schema is too large to parse, or its
      // virtual tables unknown, are rows not shown.
      truncated = truncated || rows.cut || !virtualNames;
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
    platform::html::appendEscaped(body, object.name);
    body += "</b><span class=meta>";
    platform::html::appendEscaped(body, object.type);
    body += "</span></summary><pre>";
    platform::html::appendEscaped(body, sql);
    body += "</pre>";
    body += sample;
    body += "</details>";
  }
  if (body.empty()) body = noObjects;
  // Work cut off by the deadline leaves sections without their rows.
  if (std::chrono::steady_clock::now() > deadline) truncated = true;
  sampler.reset();
  db.reset();

  std::string out = openPage(badge, title, body.size() + truncationBanner.size());
  if (truncated) out += truncationBanner;
  out += body;
  closePage(out);
  return {std::move(out), title, truncated};
}

}  // namespace orvane::DeveloperPreviewRenderer
