// SQLite's functions, loaded on first use (Platform/Process/DeferredLibrary.hpp) by
// the database page (SQLitePage.cpp, SQLitePrivateCopy.cpp): no other
// command or page loads the library. One line each.
#include <sqlite3.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Platform/Process/DeferredLibrary.hpp"

namespace {
// Being constexpr, this is set up at compile time, so no start-up code runs for it; the library
// itself waits for a call that goes through ORVANE_DEFERRED.
constexpr orvane::platform::DeferredLibrary sqlite{"libsqlite3.so.0"};
}  // namespace

extern "C" {
// The parentheses round the name keep a function-like macro of the same name from expanding, so a
// real function is defined. With the C linkage of this block, code that includes sqlite3.h links
// to these definitions, and a signature that differs from the header's does not compile.
int (sqlite3_open_v2)(const char* filename, sqlite3** ppDb, int flags, const char* zVfs) { return ORVANE_DEFERRED(sqlite, sqlite3_open_v2)(filename, ppDb, flags, zVfs); }
int (sqlite3_close)(sqlite3* db) { return ORVANE_DEFERRED(sqlite, sqlite3_close)(db); }
int (sqlite3_limit)(sqlite3* db, int id, int newVal) { return ORVANE_DEFERRED(sqlite, sqlite3_limit)(db, id, newVal); }
int (sqlite3_exec)(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument, char** errmsg) { return ORVANE_DEFERRED(sqlite, sqlite3_exec)(db, sql, callback, argument, errmsg); }
void (sqlite3_progress_handler)(sqlite3* db, int instructions, int (*handler)(void*), void* argument) { ORVANE_DEFERRED(sqlite, sqlite3_progress_handler)(db, instructions, handler, argument); }
int (sqlite3_prepare_v2)(sqlite3* db, const char* zSql, int nByte, sqlite3_stmt** ppStmt, const char** pzTail) { return ORVANE_DEFERRED(sqlite, sqlite3_prepare_v2)(db, zSql, nByte, ppStmt, pzTail); }
int (sqlite3_step)(sqlite3_stmt* statement) { return ORVANE_DEFERRED(sqlite, sqlite3_step)(statement); }
int (sqlite3_column_count)(sqlite3_stmt* statement) { return ORVANE_DEFERRED(sqlite, sqlite3_column_count)(statement); }
const unsigned char* (sqlite3_column_text)(sqlite3_stmt* statement, int column) { return ORVANE_DEFERRED(sqlite, sqlite3_column_text)(statement, column); }
int (sqlite3_finalize)(sqlite3_stmt* statement) { return ORVANE_DEFERRED(sqlite, sqlite3_finalize)(statement); }
int (sqlite3_blob_open)(sqlite3* db, const char* zDb, const char* zTable, const char* zColumn, sqlite3_int64 iRow, int flags, sqlite3_blob** ppBlob) { return ORVANE_DEFERRED(sqlite, sqlite3_blob_open)(db, zDb, zTable, zColumn, iRow, flags, ppBlob); }
int (sqlite3_blob_bytes)(sqlite3_blob* blob) { return ORVANE_DEFERRED(sqlite, sqlite3_blob_bytes)(blob); }
int (sqlite3_blob_read)(sqlite3_blob* blob, void* buffer, int bytes, int offset) { return ORVANE_DEFERRED(sqlite, sqlite3_blob_read)(blob, buffer, bytes, offset); }
int (sqlite3_blob_close)(sqlite3_blob* blob) { return ORVANE_DEFERRED(sqlite, sqlite3_blob_close)(blob); }
sqlite3_vfs* (sqlite3_vfs_find)(const char* zVfsName) { return ORVANE_DEFERRED(sqlite, sqlite3_vfs_find)(zVfsName); }
int (sqlite3_vfs_register)(sqlite3_vfs* vfs, int makeDefault) { return ORVANE_DEFERRED(sqlite, sqlite3_vfs_register)(vfs, makeDefault); }
// Every option Orvane sets is a switch: an int, and where to report the
// setting (or null). The options of other shapes are refused outright.
int (sqlite3_db_config)(sqlite3* db, int op, ...) {
  // A variadic function cannot pass its "..." on to another one, so the arguments have to be read
  // here with fixed types and passed again one by one.
  const auto real = ORVANE_DEFERRED(sqlite, sqlite3_db_config);
  // These two options take other argument types (a string; a buffer with two sizes). Reading them
  // as an int and a pointer would be undefined behaviour, so the process ends before any va_arg
  // runs.
  if (op == SQLITE_DBCONFIG_MAINDBNAME || op == SQLITE_DBCONFIG_LOOKASIDE) {
    std::fprintf(stderr, "orvane: sqlite3_db_config option %d is not a switch\n", op);
    std::abort();
  }
  std::va_list arguments;
  va_start(arguments, op);
  // The reads must follow the order of the call: the int, then the pointer. A caller has to pass
  // both, with a typed null pointer when it does not want the setting back, because va_arg cannot
  // tell that an argument is absent.
  const int value = va_arg(arguments, int);
  int* const setting = va_arg(arguments, int*);
  va_end(arguments);
  // For a call ending in (op, 1, nullptr), value is 1 and setting is null, and both go on as they
  // came.
  return real(db, op, value, setting);
}
}
