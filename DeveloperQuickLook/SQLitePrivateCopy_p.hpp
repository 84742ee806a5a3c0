#pragma once
// A private copy of a database whose committed pages still wait in its -wal
// file, so that the page shows them without anything ever being created
// beside the original (as opening it with its log would).
//
// The copy is the user's data, up to twice the page's size limit, so it is
// never reachable by name: the database and its log are copied into two
// files that have none (O_TMPFILE in the temporary folder, or memory where
// that folder cannot hold such files), and SQLite reads them through a
// file system of our own that knows each copy by a made-up name and hands
// over the open files. The kernel frees them with their last descriptor,
// however the process ends, a SIGKILL in the middle of a copy included.
//
// Such a copy is read in exclusive locking mode ("PRAGMA locking_mode=
// EXCLUSIVE" before the first read), which keeps the log's index in memory
// instead of a -shm file; it is read-only.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Files/FileDescriptor.hpp"

namespace orvane::DeveloperPreviewRenderer {

class SQLitePrivateCopy {
 public:
  // A copy when `path` has a non-empty -wal file and both are regular files
  // of at most `limit` bytes; absent otherwise, or when copying fails.
  static std::unique_ptr<SQLitePrivateCopy> make(const std::string& path, std::uint64_t limit);

  SQLitePrivateCopy(platform::FileDescriptor database, platform::FileDescriptor log);
  ~SQLitePrivateCopy();
  SQLitePrivateCopy(const SQLitePrivateCopy&) = delete;
  SQLitePrivateCopy& operator=(const SQLitePrivateCopy&) = delete;

  // What to pass to sqlite3_open_v2 as the file name and as the file system.
  // The name serves only while the copy lives.
  const std::string& name() const { return name_; }
  static const char* fileSystem();

 private:
  platform::FileDescriptor database_;
  platform::FileDescriptor log_;
  std::string name_;
};

}  // namespace orvane::DeveloperPreviewRenderer
