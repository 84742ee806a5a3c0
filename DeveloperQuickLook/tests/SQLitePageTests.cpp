#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "DeveloperQuickLook/DeveloperPreviewPages_p.hpp"
#include "PageTesting.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using namespace orvane::DeveloperPreviewRenderer;
using pagetest::bodyOf;
using pagetest::count;
using Kind = RenderError::Kind;

namespace {

// Makes a database at `path` with the given SQL, then closes it; with
// `leaveWAL` the last changes stay in a -wal file beside it.
void makeDatabase(const std::string& path, const std::string& sql, bool leaveWAL = false) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  if (leaveWAL) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db);
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

}  // namespace

TEST(SQLitePage, ListsSchemaAndSampleRowsByteForByte) {
  orvane::testing::TemporaryDirectory folder;
  const auto path = (folder / "small.db");
  makeDatabase(path,
               "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, NULL), ('x<y', X'41');"
               "CREATE INDEX i ON t(a); CREATE VIEW v AS SELECT a FROM t;"
               "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM t; END;");
  const auto document = renderSQLite(path);
  EXPECT_FALSE(document.wasTruncated);
  EXPECT_EQ(document.title, "small.db");
  EXPECT_EQ(pagetest::headerOf(document.html),
            "<header><span class=badge>SQLITE \xC2\xB7 READ ONLY</span><h1>small.db</h1></header>");
  EXPECT_EQ(bodyOf(document.html),
            "<details><summary><b>i</b><span class=meta>index</span></summary><pre>CREATE INDEX i ON t(a)</pre>"
            "</details>"
            "<details><summary><b>t</b><span class=meta>table</span></summary><pre>CREATE TABLE t(a, b)</pre>"
            "<div class=tablewrap><table><tbody><tr><td>1</td><td>NULL</td></tr><tr><td>x&lt;y</td><td>A</td></tr>"
            "</tbody></table></div></details>"
            "<details><summary><b>tr</b><span class=meta>trigger</span></summary>"
            "<pre>CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM t; END</pre></details>"
            "<details><summary><b>v</b><span class=meta>view</span></summary>"
            "<pre>CREATE VIEW v AS SELECT a FROM t</pre></details>");
}

TEST(SQLitePage, RealDatabaseWithWALLeavesItsFolderUnchanged) {
  orvane::testing::TemporaryDirectory folder;
  // A file name that needs quoting in a URI, and table names that need quoting in SQL.
  const auto path = (folder / "app ?#%41 data.sqlite");
  makeDatabase(path,
               "PRAGMA journal_mode=WAL;"
               "CREATE TABLE users(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, avatar BLOB);"
               "INSERT INTO users(name, avatar) VALUES ('<script>alert(1)</script>', X'00FF'), (NULL, NULL);"
               "CREATE TABLE SQLiteCache(k TEXT); INSERT INTO SQLiteCache VALUES ('kept');"
               "CREATE TABLE \"we\"\"ird <t>\"(x); INSERT INTO \"we\"\"ird <t>\" VALUES ('quoted ok');"
               "CREATE TABLE empty(x);"
               "CREATE TABLE gen(a INTEGER, g INTEGER GENERATED ALWAYS AS (a * 1000) VIRTUAL);"
               "INSERT INTO gen(a) VALUES (7);"
               "CREATE INDEX users_name ON users(name);"
               "CREATE VIEW names AS SELECT upper(name) FROM users;"
               "CREATE TRIGGER wipe AFTER INSERT ON users BEGIN DELETE FROM users; END;"
               "PRAGMA wal_checkpoint(TRUNCATE);"
               "INSERT INTO SQLiteCache VALUES ('only in the wal');"
               "CREATE TABLE late(x); INSERT INTO late VALUES ('a table in the wal');",
               /*leaveWAL=*/true);
  ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
  const auto before = snapshot(folder.path());

  const auto document = renderSQLite(path);
  EXPECT_EQ(snapshot(folder.path()), before);

  const std::string body = bodyOf(document.html);
  EXPECT_FALSE(document.wasTruncated);
  // Committed changes still in the -wal file are shown.
  EXPECT_NE(body.find("<td>only in the wal</td>"), std::string::npos);
  EXPECT_NE(body.find("<td>a table in the wal</td>"), std::string::npos);
  // Only names that begin with "sqlite_" are internal.
  EXPECT_NE(body.find("<b>SQLiteCache</b>"), std::string::npos);
  EXPECT_NE(body.find("<td>kept</td>"), std::string::npos);
  EXPECT_EQ(body.find("sqlite_sequence"), std::string::npos);
  EXPECT_NE(body.find("<b>we&quot;ird &lt;t&gt;</b>"), std::string::npos);
  EXPECT_NE(body.find("<td>quoted ok</td>"), std::string::npos);
  EXPECT_NE(body.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td><td></td>"), std::string::npos)
      << "a BLOB shows as its text up to the first NUL";
  EXPECT_NE(body.find("<td>2</td><td>NULL</td><td>NULL</td>"), std::string::npos);
  EXPECT_EQ(body.find("<script"), std::string::npos);
  // Generated columns are not computed from the file's expressions.
  EXPECT_NE(body.find("<tr><td>7</td></tr>"), std::string::npos);
  EXPECT_EQ(body.find("7000"), std::string::npos);
  EXPECT_NE(body.find("<b>empty</b><span class=meta>table</span></summary><pre>CREATE TABLE empty(x)</pre>"
                      "<div class=empty>No sample rows.</div>"),
            std::string::npos);
  EXPECT_NE(body.find("<b>names</b><span class=meta>view</span></summary><pre>CREATE VIEW names AS SELECT "
                      "upper(name) FROM users</pre></details>"),
            std::string::npos);
  // index < table < trigger < view
  const auto index = body.find("<b>users_name</b>"), table = body.find("<b>users</b>"),
             trigger = body.find("<b>wipe</b>"), view = body.find("<b>names</b>");
  EXPECT_TRUE(index < table && table < trigger && trigger < view);
}

TEST(SQLitePage, CapsAreReportedAsTruncation) {
  orvane::testing::TemporaryDirectory folder;
  const auto rows = (folder / "rows.db");
  makeDatabase(rows,
               "CREATE TABLE n(i); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 101) "
               "INSERT INTO n SELECT i FROM c;");
  const auto sampled = renderSQLite(rows);
  EXPECT_TRUE(sampled.wasTruncated);
  EXPECT_TRUE(bodyOf(sampled.html).starts_with(truncationBanner));
  EXPECT_EQ(count(sampled.html, "<tr>"), 100u);
  EXPECT_NE(sampled.html.find("<td>100</td>"), std::string::npos);
  EXPECT_EQ(sampled.html.find("<td>101</td>"), std::string::npos);

  makeDatabase((folder / "exact.db"),
               "CREATE TABLE n(i); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100) "
               "INSERT INTO n SELECT i FROM c;");
  EXPECT_FALSE(renderSQLite((folder / "exact.db")).wasTruncated);

  std::string schema = "BEGIN;";
  for (int i = 0; i < 201; ++i) schema += "CREATE TABLE t" + std::to_string(1000 + i) + "(x);";
  schema += "COMMIT;";
  makeDatabase((folder / "objects.db"), schema);
  const auto listed = renderSQLite((folder / "objects.db"));
  EXPECT_TRUE(listed.wasTruncated);
  EXPECT_EQ(count(listed.html, "<details>"), 200u);
  EXPECT_EQ(listed.html.find("<b>t1200</b>"), std::string::npos);
}

// Every cell costs its markup, NULL and empty ones too: a small file of many
// wide tables of NULLs stays a bounded page.
TEST(SQLitePage, EveryCellCountsAgainstThePageBudget) {
  orvane::testing::TemporaryDirectory folder;
  std::string columns;
  for (int i = 0; i < 1000; ++i) columns += (i ? ", c" : "c") + std::to_string(i);
  std::string sql = "BEGIN; CREATE TABLE t0(" + columns +
                    "); WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 100) "
                    "INSERT INTO t0(c0) SELECT NULL FROM r;";
  for (int i = 1; i < 24; ++i) sql += "CREATE TABLE t" + std::to_string(i) + " AS SELECT * FROM t0;";
  makeDatabase((folder / "nulls.db"), sql + "COMMIT;");
  const auto document = renderSQLite((folder / "nulls.db"));
  EXPECT_TRUE(document.wasTruncated);
  EXPECT_LT(document.html.size(), 32u << 20);
  EXPECT_GT(count(document.html, "<td>NULL</td>"), 100'000u);
}

TEST(SQLitePage, FilesThatAreNoDatabaseFail) {
  orvane::testing::TemporaryDirectory folder;
  std::mt19937 random(8);
  std::string noise(64 * 1024, '\0');
  for (auto& byte : noise) byte = static_cast<char>(random());
  const auto randomBytes = folder.write("random.db", noise);
  const auto text = folder.write("notes.sqlite3", "just some text, not a database\n");
  std::string header = "SQLite format 3";
  header.push_back('\0');
  const auto damaged = folder.write("damaged.db", header + noise);
  const auto before = snapshot(folder.path());
  for (const auto& path : {randomBytes, text, damaged})
    EXPECT_EQ(pagetest::renderErrorOf([&] { renderSQLite(path); }), Kind::invalidDatabase) << path;
  EXPECT_EQ(snapshot(folder.path()), before);

  // An empty file is an empty database.
  EXPECT_EQ(bodyOf(renderSQLite(folder.write("empty.db", "")).html),
            "<div class=empty>No user tables or indexes.</div>");
}

TEST(SQLitePage, SizeLimit) {
  orvane::testing::TemporaryDirectory folder;
  const auto big = folder.write("big.db", "");
  ASSERT_EQ(::truncate(big.c_str(), 100'663'296 + 1), 0);
  EXPECT_EQ(pagetest::renderErrorOf([&] { renderSQLite(big); }), Kind::tooLarge);
  EXPECT_EQ(pagetest::renderErrorOf([&] { renderSQLite((folder / "missing.db")); }), Kind::tooLarge);
}

TEST(SQLitePage, VirtualTablesAreShownButNotRead) {
  orvane::testing::TemporaryDirectory folder;
  const auto path = (folder / "fts.db");
  makeDatabase(path,
               "CREATE VIRTUAL TABLE docs USING fts5(body); INSERT INTO docs VALUES ('secret words');"
               "CREATE VIRTUAL TABLE notes USING fts4(body); INSERT INTO notes VALUES ('hidden');"
               // SQLite writes "CREATE VIRTUAL" itself; a crafted file need not.
               "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = "
               "'CREATE /* a comment */ VIRTUAL TABLE notes USING fts4(body)' WHERE name = 'notes';");
  const std::string body = bodyOf(renderSQLite(path).html);
  // Asked of SQLite, not read from the statement's first words.
  EXPECT_NE(body.find("<b>notes</b><span class=meta>table</span></summary><pre>CREATE /* a comment */ VIRTUAL "
                      "TABLE notes USING fts4(body)</pre><div class=empty>No sample rows.</div>"),
            std::string::npos);
  EXPECT_NE(body.find("<b>docs</b><span class=meta>table</span></summary><pre>CREATE VIRTUAL TABLE docs USING "
                      "fts5(body)</pre><div class=empty>No sample rows.</div>"),
            std::string::npos);
  // Its ordinary shadow tables are data like any other.
  EXPECT_NE(body.find("<b>docs_content</b>"), std::string::npos);
}

// SQLite would parse every CREATE statement before reading anything, and a
// file can make that take minutes and gigabytes. Each object is still
// listed by name, its statement cut, and the page says it shows less; rows
// are sampled only when the whole schema is small.
TEST(SQLitePage, OversizedSchemaStillListsEveryObject) {
  orvane::testing::TemporaryDirectory folder;
  const auto path = folder / "amplified.db";
  makeDatabase(path, "CREATE TABLE \"" + std::string(70'000, 'n') + "\"(x);"
                     "CREATE TABLE big(a DEFAULT '" + std::string(25 << 20, 'x') + "');"
                     "CREATE TABLE \"" + std::string(70'000, 'n') + "2\"(x);"
                     "CREATE TABLE small(x); INSERT INTO small VALUES ('row');");
  const auto document = renderSQLite(path);
  EXPECT_TRUE(document.wasTruncated);
  const std::string body = bodyOf(document.html);
  EXPECT_TRUE(body.starts_with(truncationBanner));
  const std::string big = "<b>big</b><span class=meta>table</span></summary><pre>CREATE TABLE big(a DEFAULT &#39;xxx";
  ASSERT_NE(body.find(big), std::string::npos);
  const auto sqlEnd = body.find("</pre>", body.find(big));
  EXPECT_LT(sqlEnd - body.find(big), 1u << 21) << "the statement is cut";
  EXPECT_NE(body.find("<b>small</b><span class=meta>table</span></summary><pre>CREATE TABLE small(x)</pre>"
                      "<div class=empty>No sample rows.</div>"),
            std::string::npos);
  // Names longer than a page could want are left out, the rest listed.
  EXPECT_EQ(body.find("nnnnnnnnnn"), std::string::npos);
  EXPECT_LT(document.html.size(), 2u << 20);
}

// A file can hold millions of tiny rows in its schema table, each a
// microsecond or two to read: the objects listed are the first among its
// first 100,000 rows, and the page says it shows less.
TEST(SQLitePage, OnlyTheFirstRowsOfAHugeSchemaTableAreRead) {
  orvane::testing::TemporaryDirectory folder;
  const auto path = folder / "rows.db";
  makeDatabase(path,
               "BEGIN; CREATE TABLE t(x); PRAGMA writable_schema=ON; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
               "SELECT i + 1 FROM n WHERE i < 100000) INSERT INTO sqlite_master SELECT 'view', 'v', 'v', 0, NULL FROM n;"
               "INSERT INTO sqlite_master VALUES ('index', 'a', 'a', 0, NULL); COMMIT;");
  const auto document = renderSQLite(path);
  EXPECT_TRUE(document.wasTruncated);
  const std::string body = bodyOf(document.html);
  EXPECT_TRUE(body.starts_with(truncationBanner));
  EXPECT_NE(body.find("<b>t</b>"), std::string::npos);
  EXPECT_EQ(body.find("<b>a</b>"), std::string::npos);
}

// SQLite takes time that grows with the square of the number of objects to
// parse a schema of many, and more to list its virtual tables when views
// are among them: past a few thousand, tables are listed without rows. A
// file whose statements never say "virtual" has no virtual table to look
// for.
TEST(SQLitePage, ASchemaOfManyObjectsIsListedWithoutRows) {
  orvane::testing::TemporaryDirectory folder;
  struct Case {
    int objects;
    bool virtualTable;
    bool sampled;
  } cases[] = {{9'000, false, true}, {10'000, false, false}, {1'900, true, true}, {2'000, true, false}};
  for (const auto& c : cases) {
    const auto path = folder / (std::to_string(c.objects) + (c.virtualTable ? "v" : "") + ".db");
    // Short statements (CREATE TABLE "abc"(x), sharing a's root page), so
    // that the schema's size is no reason to leave it unparsed.
    makeDatabase(path, std::string("BEGIN; CREATE TABLE a(x); INSERT INTO a VALUES ('row');") +
                           (c.virtualTable ? "CREATE VIRTUAL TABLE f USING fts5(x);" : "") +
                           "PRAGMA writable_schema=ON; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < " + std::to_string(c.objects) + "), o(name) AS (SELECT char(97 + i % 26, "
                           "97 + i / 26 % 26, 97 + i / 676 % 26) FROM n) INSERT INTO sqlite_master "
                           "SELECT 'table', name, name, 2, 'CREATE TABLE \"' || name || '\"(x)' FROM o; COMMIT;");
    const std::string body = bodyOf(renderSQLite(path).html);
    const std::string table = "<b>a</b><span class=meta>table</span></summary><pre>CREATE TABLE a(x)</pre>";
    EXPECT_NE(body.find(table + (c.sampled ? "<div class=tablewrap>" : "<div class=empty>No sample rows.</div>")),
              std::string::npos)
        << c.objects;
  }
}

// The schema table of a UTF-16 database holds UTF-16 text.
TEST(SQLitePage, UTF16DatabasesAreShownAsText) {
  orvane::testing::TemporaryDirectory folder;
  for (const char* encoding : {"UTF-16le", "UTF-16be"}) {
    const auto path = folder / (std::string(encoding) + ".db");
    makeDatabase(path, std::string("PRAGMA encoding='") + encoding +
                           "'; CREATE TABLE \"caf\xC3\xA9 \xF0\x9F\x93\x8A\"(x); "
                           "INSERT INTO \"caf\xC3\xA9 \xF0\x9F\x93\x8A\" VALUES ('\xC3\xBC');");
    EXPECT_EQ(bodyOf(renderSQLite(path).html),
              "<details><summary><b>caf\xC3\xA9 \xF0\x9F\x93\x8A</b><span class=meta>table</span></summary>"
              "<pre>CREATE TABLE &quot;caf\xC3\xA9 \xF0\x9F\x93\x8A&quot;(x)</pre><div class=tablewrap><table><tbody>"
              "<tr><td>\xC3\xBC</td></tr></tbody></table></div></details>")
        << encoding;
  }
}

// SQLite reads a statement up to its first NUL character, as it reads every
// other text; what a file hides past it is not shown as if it were schema.
TEST(SQLitePage, AStatementEndsAtItsFirstNulCharacter) {
  orvane::testing::TemporaryDirectory folder;
  for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
    const auto path = folder / (std::string(encoding) + ".db");
    makeDatabase(path, std::string("PRAGMA encoding='") + encoding +
                           "'; CREATE TABLE t(x); INSERT INTO t VALUES ('v');"
                           "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = sql || char(0) || ' hidden';");
    const auto document = renderSQLite(path);
    EXPECT_FALSE(document.wasTruncated) << encoding;
    EXPECT_EQ(bodyOf(document.html),
              "<details><summary><b>t</b><span class=meta>table</span></summary><pre>CREATE TABLE t(x)</pre>"
              "<div class=tablewrap><table><tbody><tr><td>v</td></tr></tbody></table></div></details>")
        << encoding;
  }
}

// A preview killed at any moment leaves nothing of the user's data behind:
// the private copy of a database with its log never has a name.
TEST(SQLitePage, AKilledPreviewLeavesNoCopyBehind) {
  orvane::testing::TemporaryDirectory folder;
  const auto path = folder / "app.sqlite";
  makeDatabase(path,
               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(x);"
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 16000) "
               "INSERT INTO t SELECT randomblob(1000) FROM c;",
               /*leaveWAL=*/true);
  ASSERT_GT(std::filesystem::file_size(path + "-wal"), 16'000'000u);
  const auto temporary = folder / "tmp";
  std::filesystem::create_directory(temporary);
  for (const int delay : {0, 10, 30, 60, 100, 150}) {
    auto child = orvane::testing::ChildProcess::test(
        "RenderSQLiteForever",
        orvane::testing::childEnvironment({"TMPDIR=" + temporary, "ORVANE_TEST_DATABASE=" + path}));
    ASSERT_TRUE(child.waitForLine("rendering")) << child.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    child.signal(SIGKILL);
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    EXPECT_EQ(orvane::testing::folderEntries(temporary), std::vector<std::string>{}) << delay << " ms";
  }
}

// Run by the test above: previews one database until killed.
TEST(ChildProcess, DISABLED_RenderSQLiteForever) {
  const std::string path = std::getenv("ORVANE_TEST_DATABASE");
  orvane::testing::say("rendering");
  while (true) renderSQLite(path);
}
