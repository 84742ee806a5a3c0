/*
 * Copies a database and its log into two nameless files and lets SQLite read them through a small
 * read-only file system. make() opens, measures and copies both files, and the constructor then
 * registers the file system and enters the two descriptors in a shared, mutex-guarded map under a
 * fresh name. When SQLite opens that name, or the name plus "-wal", openFile takes the descriptor
 * from the map and the file callbacks work on it directly. The destructor drops the map entry and
 * then closes the descriptors, so a connection has to be closed before its copy is destroyed.
 */
#include "DeveloperQuickLook/SQLitePrivateCopy_p.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace orvane::DeveloperPreviewRenderer {
namespace {

constexpr const char* fileSystemName = "orvane-private-copy";

// The copies alive now, by name: the database's descriptor and its log's.
struct Copies {
  // Guards byName. find() takes it itself and it is not recursive, so a caller must not already
  // hold it.
  std::mutex mutex;
  // The descriptors are borrowed from the SQLitePrivateCopy objects. std::less<> permits lookup by
  // string_view without building a string.
  std::map<std::string, std::pair<int, int>, std::less<>> byName;

  // The descriptor of the file SQLite names `name` (a copy or its log), or -1.
  int find(std::string_view name) {
    constexpr std::string_view logSuffix = "-wal";
    std::lock_guard lock(mutex);
    // "/orvane-private-copy/3" matches here and gives the database. With "-wal" added it misses,
    // loses the suffix and gives the log of the same entry. A name ending in "-journal" matches
    // neither way and gives -1.
    if (auto copy = byName.find(name); copy != byName.end()) return copy->second.first;
    if (name.ends_with(logSuffix)) {
      name.remove_suffix(logSuffix.size());
      if (auto copy = byName.find(name); copy != byName.end()) return copy->second.second;
    }
    return -1;
  }
};

Copies& copies() {
  static Copies instance;
  return instance;
}

// A file of a copy, as SQLite holds it. The copy owns the descriptor.
struct CopyFile {
  // Must stay the first member: SQLite knows only the sqlite3_file pointer, and descriptorOf casts
  // it back to the whole struct.
  sqlite3_file base;
  int fd;
};

int descriptorOf(sqlite3_file* file) { return reinterpret_cast<CopyFile*>(file)->fd; }

// Closing the descriptor here would break a second open of the same name and make the owner close
// a number it no longer holds.
int closeFile(sqlite3_file*) { return SQLITE_OK; }

int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  auto* out = static_cast<char*>(buffer);
  const auto wanted = static_cast<std::size_t>(amount);
  std::size_t done = 0;
  while (done < wanted) {
    // pread takes its position as an argument, so several open files can share one descriptor. For
    // 100 bytes at offset 4096 of a 4136-byte file, the first call gives 40, the next gives 0, and
    // the last 60 bytes are zeroed.
    const ssize_t n = ::pread(descriptorOf(file), out + done, wanted - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SQLITE_IOERR_READ;
    if (n == 0) {
      // SQLite expects the rest zero-filled when a read runs past the end.
      std::memset(out + done, 0, wanted - done);
      return SQLITE_IOERR_SHORT_READ;
    }
    done += static_cast<std::size_t>(n);
  }
  return SQLITE_OK;
}

int writeFile(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int truncateFile(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
// Writes are refused, so there is never anything to flush.
int syncFile(sqlite3_file*, int) { return SQLITE_OK; }

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
  struct stat info {};
  if (::fstat(descriptorOf(file), &info) != 0) return SQLITE_IOERR_FSTAT;
  *size = info.st_size;
  return SQLITE_OK;
}

// Nobody else can reach a copy: there is nothing to lock against.
int lockFile(sqlite3_file*, int) { return SQLITE_OK; }
int checkReservedLock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
// SQLite's answer for a request the file system does not handle; it then carries on with its
// default behaviour.
int controlFile(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int sectorSize(sqlite3_file*) { return 4096; }
int deviceCharacteristics(sqlite3_file*) { return 0; }

// Version 1 ends before the shared-memory methods. Without them SQLite can read a log only in
// exclusive locking mode.
constexpr sqlite3_io_methods copyMethods = {
    .iVersion = 1,
    .xClose = closeFile,
    .xRead = readFile,
    .xWrite = writeFile,
    .xTruncate = truncateFile,
    .xSync = syncFile,
    .xFileSize = fileSize,
    .xLock = lockFile,
    .xUnlock = lockFile,
    .xCheckReservedLock = checkReservedLock,
    .xFileControl = controlFile,
    .xSectorSize = sectorSize,
    .xDeviceCharacteristics = deviceCharacteristics,
};

// The system's own file system, for SQLite's nameless temporary files, the
// time and random numbers.
sqlite3_vfs* systemFileSystem() {
  // Null asks for the default file system. Ours is registered as a non-default one, so this does
  // not lead back to it.
  static sqlite3_vfs* const system = sqlite3_vfs_find(nullptr);
  return system;
}

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  if (name == nullptr) return systemFileSystem()->xOpen(systemFileSystem(), name, file, flags, outFlags);
  // SQLite calls xClose after a failed open if pMethods is set, so it stays null until a
  // descriptor has been found.
  file->pMethods = nullptr;
  const int fd = copies().find(name);
  if (fd < 0) return SQLITE_CANTOPEN;
  reinterpret_cast<CopyFile*>(file)->fd = fd;
  file->pMethods = &copyMethods;
  // Tells SQLite what it really got: a request to read, write and create comes back as read-only,
  // with its other flags kept.
  if (outFlags) *outFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  return SQLITE_OK;
}

// SQLite deletes only a log it has emptied, which it never does read-only.
int deleteFile(sqlite3_vfs*, const char*, int) { return SQLITE_OK; }

// Uses the same lookup as openFile, so SQLite sees the log as present and a "-journal" file as
// absent. The kind of access asked for makes no difference.
int exists(sqlite3_vfs*, const char* name, int, int* result) {
  *result = copies().find(name) >= 0 ? 1 : 0;
  return SQLITE_OK;
}

// The name is a key of the map, so it must come back unchanged. The terminator has to fit too: a
// size of 10 takes at most 9 characters.
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  const std::size_t length = std::strlen(name);
  if (size < 0 || length >= static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, length + 1);
  return SQLITE_OK;
}

// This and the forwarders below pass the system's own object, not ours, because its functions may
// rely on their own fields.
void* openLibrary(sqlite3_vfs*, const char* path) { return systemFileSystem()->xDlOpen(systemFileSystem(), path); }
void libraryError(sqlite3_vfs*, int size, char* out) { systemFileSystem()->xDlError(systemFileSystem(), size, out); }
void (*librarySymbol(sqlite3_vfs*, void* library, const char* symbol))(void) {
  return systemFileSystem()->xDlSym(systemFileSystem(), library, symbol);
}
void closeLibrary(sqlite3_vfs*, void* library) { systemFileSystem()->xDlClose(systemFileSystem(), library); }
int randomness(sqlite3_vfs*, int size, char* out) { return systemFileSystem()->xRandomness(systemFileSystem(), size, out); }
int sleepFor(sqlite3_vfs*, int microseconds) { return systemFileSystem()->xSleep(systemFileSystem(), microseconds); }
int currentTime(sqlite3_vfs*, double* now) { return systemFileSystem()->xCurrentTime(systemFileSystem(), now); }
int lastError(sqlite3_vfs*, int size, char* out) {
  return systemFileSystem()->xGetLastError(systemFileSystem(), size, out);
}
int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
  return systemFileSystem()->xCurrentTimeInt64(systemFileSystem(), now);
}

void registerFileSystem() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static because SQLite keeps the pointer after registration. szOsFile is the larger of the
    // two sizes, since SQLite allocates that much for each file and openFile may let the system
    // fill it for a temporary one.
    static sqlite3_vfs fileSystem = {
        .iVersion = 2,
        .szOsFile = std::max(static_cast<int>(sizeof(CopyFile)), systemFileSystem()->szOsFile),
        .mxPathname = 512,
        .zName = fileSystemName,
        .xOpen = openFile,
        .xDelete = deleteFile,
        .xAccess = exists,
        .xFullPathname = fullPathname,
        .xDlOpen = openLibrary,
        .xDlError = libraryError,
        .xDlSym = librarySymbol,
        .xDlClose = closeLibrary,
        .xRandomness = randomness,
        .xSleep = sleepFor,
        .xCurrentTime = currentTime,
        .xGetLastError = lastError,
        .xCurrentTimeInt64 = currentTimeInt64,
    };
    sqlite3_vfs_register(&fileSystem, 0);
  });
}

// A file without a name, removed by the kernel with its last descriptor.
platform::FileDescriptor unnamedFile() {
  // With an error code the lookup does not throw, so a missing temporary folder leads to the
  // memory file below.
  std::error_code error;
  const auto folder = std::filesystem::temp_directory_path(error);
  platform::FileDescriptor file(error ? -1 : ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!file.isValid()) file = platform::FileDescriptor(::memfd_create("orvane-sqlite-copy", MFD_CLOEXEC));
  return file;
}

// `size` bytes of `from` into a new unnamed file; invalid when that fails.
platform::FileDescriptor copyOf(const platform::FileDescriptor& from, std::uint64_t size) {
  platform::FileDescriptor to = unnamedFile();
  off_t offset = 0;
  while (to.isValid() && static_cast<std::uint64_t>(offset) < size) {
    // sendfile may send less than asked and advances offset itself. Of 5000 bytes, a first call
    // that sends 4096 leaves 904 for the next. A size of 0 skips the loop and gives a valid empty
    // file.
    const ssize_t n = ::sendfile(to.get(), from.get(), &offset, static_cast<std::size_t>(size - offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the source ended before `size` bytes, so the partial copy is dropped.
    if (n <= 0) return platform::FileDescriptor();
  }
  return to;
}

}  // namespace

std::unique_ptr<SQLitePrivateCopy> SQLitePrivateCopy::make(const std::string& path, std::uint64_t limit) {
  using platform::FileDescriptor;
  try {
    // Neither may be a link: the log beside a database could point anywhere.
    const FileDescriptor log = FileDescriptor::openRegularFile(path + "-wal", FileDescriptor::Links::refuse);
    const std::uint64_t logSize = log.size();
    // An empty log holds no pages to add, so no copy is needed. A size equal to the limit still
    // passes.
    if (logSize == 0 || logSize > limit) return nullptr;
    const FileDescriptor database = FileDescriptor::openRegularFile(path, FileDescriptor::Links::refuse);
    const std::uint64_t databaseSize = database.size();
    if (databaseSize > limit) return nullptr;
    FileDescriptor databaseCopy = copyOf(database, databaseSize);
    FileDescriptor logCopy = copyOf(log, logSize);
    if (!databaseCopy.isValid() || !logCopy.isValid()) return nullptr;
    return std::make_unique<SQLitePrivateCopy>(std::move(databaseCopy), std::move(logCopy));
  } catch (const platform::FileError&) {
    return nullptr;
  }
}

SQLitePrivateCopy::SQLitePrivateCopy(platform::FileDescriptor database, platform::FileDescriptor log)
    : database_(std::move(database)), log_(std::move(log)) {
  // Numbers are not reused within the process, so the name of a destroyed copy cannot open a later
  // one.
  static std::atomic<std::uint64_t> made{0};
  registerFileSystem();
  name_ = "/orvane-private-copy/" + std::to_string(++made);
  std::lock_guard lock(copies().mutex);
  // Takes the numbers from the members, because the parameters have been moved from. The class
  // cannot be copied, so they stay valid until the destructor.
  copies().byName.emplace(name_, std::pair{database_.get(), log_.get()});
}

SQLitePrivateCopy::~SQLitePrivateCopy() {
  // The entry goes before the members close their descriptors. Otherwise find() could hand out a
  // number the kernel has already given to another file.
  std::lock_guard lock(copies().mutex);
  copies().byName.erase(name_);
}

const char* SQLitePrivateCopy::fileSystem() { return fileSystemName; }

}  // namespace orvane::DeveloperPreviewRenderer
