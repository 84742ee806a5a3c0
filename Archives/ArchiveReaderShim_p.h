#pragma once
// A thin C-callable layer over libarchive's reader: open an archive on a file
// descriptor, walk its entry headers (entry data is skipped, never extracted),
// ask a few questions about it, and free it. It hides libarchive's objects and
// the lifetime of its strings behind one opaque record and makes no policy
// decisions: limits, time and messages belong to the preview reader.
//
// Statuses are libarchive's: 0 ok, 1 end of archive, -10 retry, -20 warning,
// -25 failed, -30 fatal. Anything below -20 ends a walk.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvane_archive_reader orvane_archive_reader;

// Opens a reader on `fd` (open for reading, at offset 0; it stays the
// caller's). With `include_raw` non-zero a compressed file that holds no
// archive also opens, as one entry. Null only when no reader could be made;
// a failed open still returns a record whose status tells so.
orvane_archive_reader* orvane_archive_reader_open_fd(int32_t fd, int32_t include_raw);

// Asked before every block libarchive reads, skips or seeks to; non-zero
// makes that read fail ("Reading the archive was interrupted."), so that a
// walk can stop inside one long entry (a compressed entry is skipped by
// decompressing it).
typedef int32_t (*orvane_archive_reader_interrupt)(void* context);

// orvane_archive_reader_open_fd that asks `interrupt` (may be null) with
// `context` while opening and walking.
orvane_archive_reader* orvane_archive_reader_open_fd_interruptible(int32_t fd, int32_t include_raw,
                                                                    orvane_archive_reader_interrupt interrupt,
                                                                    void* context);

// libarchive's status from opening; -30 for a null record.
int32_t orvane_archive_reader_open_status(const orvane_archive_reader* reader);

// Reads the next header and skips its data. On status 0, -10 or -20 with an
// entry, writes its facts: `path` points into the record (valid until the next
// call on it) and holds at most 8,192 bytes. A failure to skip the data is
// returned after the facts were written. -30 at once after a failed open.
int32_t orvane_archive_reader_next(orvane_archive_reader* reader, const char** path, int64_t* size,
                                   int32_t* size_is_set, int32_t* is_directory, int64_t* mtime,
                                   int32_t* mtime_is_set, int32_t* is_encrypted);

// 1 yes, 0 no, negative when unknown; -1 without a usable, opened reader.
int32_t orvane_archive_reader_has_encrypted_entries(orvane_archive_reader* reader);

// 1 when the outermost filter is gzip, else 0.
int32_t orvane_archive_reader_uses_gzip_filter(orvane_archive_reader* reader);

// 1 when the detected format is the raw (no archive) format, else 0.
int32_t orvane_archive_reader_is_raw_format(orvane_archive_reader* reader);

// libarchive's current error text, or "". Owned by the record or static.
const char* orvane_archive_reader_error(orvane_archive_reader* reader);

// Frees the record (null does nothing). Does not close the descriptor.
void orvane_archive_reader_close(orvane_archive_reader* reader);

#ifdef __cplusplus
}
#endif
