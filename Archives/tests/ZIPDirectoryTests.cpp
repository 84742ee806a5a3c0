// The engine reads a plain ZIP in process instead of listing it with 7zz:
// on ordinary and hostile archives alike it must come to what the tool's
// listing says (entries, sizes, encryption, or the same error), and leave to
// the tool every file it is not certain to read the same way.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ArchiveTestSupport.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Archives/ZIPDirectory_p.hpp"
#include "Platform/Files/FileDescriptor.hpp"

using namespace orvane;
using platform::FileURL;
namespace fs = std::filesystem;

namespace {

// Builds a folder of archives with outside programs, then checks that inspecting each one gives
// the same Outcome whether the tool lists it or the engine chooses how to read it. A table of
// cases drives the main test: each row goes through the tool, through the engine by path and
// through the engine by folder descriptor, and all three must agree. The same row also fixes
// whether zipdirectory::inspect answers by itself or returns nullopt, which hands the archive to
// the tool. The folder and the engine are static locals, made on first use and shared by both
// tests. A last test covers a small output bound and a stop request.
constexpr const char* hostileZIPsProgram = R"py(
import io, os, struct, tarfile, zipfile, zlib
def zip_of(name, entries, method=zipfile.ZIP_STORED, comment=b''):
    with zipfile.ZipFile(name, 'w', method) as z:
        z.comment = comment
        for entry in entries:
            if isinstance(entry, zipfile.ZipInfo): z.writestr(entry, b'data of ' + entry.filename.encode())
            else: z.writestr(entry[0], entry[1])
def patched(source, name, edit):
    b = bytearray(open(source, 'rb').read()); edit(b); open(name, 'wb').write(b)
def directory_record(b): return b.find(b'PK\x01\x02')

os.makedirs('d/sub', exist_ok=True)
open('d/a.txt', 'wb').write(b'alpha\n'); open('d/sub/b.txt', 'wb').write(b'b' * 5000)

# Ordinary archives, as users get them.
zip_of('ordinary.zip', [('docs/', b''), ('docs/readme.md', b'# hi\n' * 300), ('Fran\u00e7ais/\u00e9t\u00e9.txt', b'x' * 1500),
                        ('\u65e5\u672c\u8a9e/\u30d5\u30a1\u30a4\u30eb.txt', b'')], zipfile.ZIP_DEFLATED)
zip_of('small-files.zip', [('set-%03d/file-%06d.bin' % (i // 500, i), os.urandom(2048)) for i in range(1200)])
def many_entries(name, count):  # empty stored entries, laid out by hand (zipfile takes long)
    headers, records, offset = [], [], 0
    for i in range(count):
        n = b'f%06d' % i
        headers.append(struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0x21, 0, 0, 0, len(n), 0) + n)
        records.append(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 0, 0, 0x21, 0, 0, 0, len(n), 0, 0, 0, 0,
                                   0, offset) + n)
        offset += len(headers[-1])
    directory = b''.join(records)
    end64 = struct.pack('<IQHHIIQQQQ', 0x06064B50, 44, 45, 45, 0, 0, count, count, len(directory), offset)
    locator = struct.pack('<IIQI', 0x07064B50, 0, offset + len(directory), 1)
    end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    open(name, 'wb').write(b''.join(headers) + directory + end64 + locator + end)
many_entries('zip64-70000-entries.zip', 70000)
zip_of('empty.zip', [])
zip_of('duplicate-names.zip', [('dup', b'1'), ('dup', b'22'), ('dup/', b'')])
zip_of('long-name.zip', [('n' * 65000, b'long')])
zip_of('archive-comment.zip', [('a.txt', b'x')], comment=b'\nPath = fake\nSize = 99999\nEncrypted = +\n')
with zipfile.ZipFile('zip64-entry.zip', 'w') as z:
    with z.open('big.bin', 'w', force_zip64=True) as member: member.write(b'z' * 100000)
class Unseekable(io.RawIOBase):
    def __init__(self): self.data = bytearray()
    def writable(self): return True
    def write(self, d): self.data += d; return len(d)
stream = Unseekable()
with zipfile.ZipFile(stream, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('one.txt', b'descriptor ' * 100); z.writestr('two.txt', b'after it')
open('data-descriptors.zip', 'wb').write(stream.data)
patched('ordinary.zip', 'upper-case.ZIP', lambda b: None)
# A name in the code page of an old archiver (no UTF-8 flag): "cafe.txt" with
# its "e" replaced by the code page's "\u00e9".
zip_of('code-page-names.zip', [('cafe.txt', b'x')])
patched('code-page-names.zip', 'code-page-names.zip',
        lambda b: [b.__setitem__(i, 0x82) for i in (30 + 3, directory_record(b) + 46 + 3)] and None)
# A directory that states a size, and a zero bomb whose sizes both lie alike.
zip_of('sized-directory.zip', [('d/', b'')])
def sized(b):
    b[22:26] = struct.pack('<I', 4096); r = directory_record(b); b[r + 24:r + 28] = struct.pack('<I', 4096)
patched('sized-directory.zip', 'sized-directory.zip', sized)
zip_of('zero-bomb.zip', [('zeros.bin', bytes(16 << 20))], zipfile.ZIP_DEFLATED)
def lie_alike(b):
    b[22:26] = struct.pack('<I', 1000); r = directory_record(b); b[r + 24:r + 28] = struct.pack('<I', 1000)
patched('zero-bomb.zip', 'zero-bomb-lying-alike.zip', lie_alike)

# Headers that disagree, and bytes the directory does not account for.
zip_of('two.zip', [('a.txt', b'hello world' * 10), ('b.txt', b'bee')])
patched('two.zip', 'local-size-lies.zip', lambda b: b.__setitem__(slice(22, 26), struct.pack('<I', 5000)))
patched('two.zip', 'directory-size-lies.zip',
        lambda b: b.__setitem__(slice(directory_record(b) + 24, directory_record(b) + 28), struct.pack('<I', 7777)))
patched('two.zip', 'local-name-differs.zip', lambda b: b.__setitem__(slice(30, 35), b'z.txt'))
patched('two.zip', 'local-signature-broken.zip', lambda b: b.__setitem__(slice(0, 4), b'XXXX'))
open('trailing-bytes.zip', 'wb').write(open('two.zip', 'rb').read() + b'trailing')
open('leading-bytes.zip', 'wb').write(b'prefix' + open('two.zip', 'rb').read())
open('truncated.zip', 'wb').write(open('small-files.zip', 'rb').read()[:1000000])
def overlap(b):  # the second entry's record points at the first entry
    r = b.find(b'PK\x01\x02', directory_record(b) + 4); b[r + 42:r + 46] = struct.pack('<I', 0)
patched('two.zip', 'overlapping-entries.zip', overlap)
patched('two.zip', 'split-archive.zip', lambda b: b.__setitem__(slice(len(b) - 18, len(b) - 16), struct.pack('<H', 1)))
d = bytearray(open('data-descriptors.zip', 'rb').read())
at = d.find(b'PK\x07\x08'); d[at + 12:at + 16] = struct.pack('<I', 1 << 20)
open('descriptor-size-lies.zip', 'wb').write(d)

# A second reading of the same bytes. The end record's comment holds a data
# descriptor, a directory and an end record of its own, by which the only
# entry's data runs on over the first directory: 90 bytes instead of 5.
def le(fmt, *values): return struct.pack('<' + fmt, *values)
crc = zlib.crc32(b'hello')
local = le('IHHHHHIIIHH', 0x04034B50, 20, 8, 0, 0, 0, 0, 0, 0, 1, 0) + b'a' + b'hello'
def record(size, offset=0): return le('IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 8, 0, 0, 0, crc, size, size, 1, 0, 0, 0, 0, 0, offset) + b'a'
def end(count, size, offset, comment_size): return le('IHHHHIIH', 0x06054B50, 0, 0, count, count, size, offset, comment_size)
first = local + le('IIII', 0x08074B50, crc, 5, 5)
second_data = len(first) + 47 + 22 - 31
hidden = le('IIII', 0x08074B50, crc, second_data, second_data) + record(second_data)
hidden += end(1, 47, len(first) + 47 + 22 + 16, 0)
open('comment-holds-an-end-record.zip', 'wb').write(first + record(5) + end(1, 47, len(first), len(hidden)) + hidden)
open('comment-holds-a-copy-of-the-end-record.zip', 'wb').write(
    first + record(5) + end(1, 47, len(first), 22) + end(1, 47, len(first), 0))
two = open('two.zip', 'rb').read()
open('zip-after-zip.zip', 'wb').write(two + two)
end_at = len(two) - 22
patched('two.zip', 'count-too-high.zip', lambda b: b.__setitem__(slice(end_at + 8, end_at + 12), le('HH', 0xFFFE, 0xFFFE)))
patched('two.zip', 'count-too-low.zip', lambda b: b.__setitem__(slice(end_at + 8, end_at + 12), le('HH', 1, 1)))
patched('two.zip', 'truncated-directory.zip', lambda b: b.__setitem__(slice(end_at + 12, end_at + 16), le('I', 50)))
open('truncated-end.zip', 'wb').write(two[:-5])
with zipfile.ZipFile('self-extractor.zip', 'w') as z: z.writestr('a.txt', b'x' * 100)
patched('self-extractor.zip', 'self-extractor.zip', lambda b: b.__setitem__(slice(0, 0), b'#!/bin/sh\nexit 0\n'))

# Zip64 fields read two ways: an offset alone saturated, a value too many,
# a disk number, and an end record whose Zip64 form says otherwise.
def zip64_entry(name, fields, values, local_fields=(1, 1), local_values=(), disk=b''):
    data = b'x'
    extra = le('HH', 1, 8 * len(values) + len(disk)) + b''.join(le('Q', v) for v in values) + disk if values else b''
    local_extra = le('HH', 1, 8 * len(local_values)) + b''.join(le('Q', v) for v in local_values) if local_values else b''
    head = le('IHHHHHIIIHH', 0x04034B50, 45, 0, 0, 0, 0, zlib.crc32(data), local_fields[1], local_fields[0], 1,
              len(local_extra)) + b'a' + local_extra + data
    directory = le('IHHHHHHIIIHHHHHII', 0x02014B50, 45, 45, 0, 0, 0, 0, zlib.crc32(data), fields[1], fields[0], 1,
                   len(extra), 0, 0, 0, 0, fields[2]) + b'a' + extra
    open(name, 'wb').write(head + directory + end(1, len(directory), len(head), 0))
S = 0xFFFFFFFF
zip64_entry('zip64-sizes.zip', (S, S, 0), [1, 1])
zip64_entry('zip64-offset-alone.zip', (1, 1, S), [0])
zip64_entry('zip64-compressed-alone.zip', (1, S, 0), [1])
zip64_entry('zip64-value-too-many.zip', (S, S, 0), [1, 1, 0])
zip64_entry('zip64-disk-number.zip', (S, S, 0), [1, 1], disk=le('I', 0))
zip64_entry('zip64-values-unasked.zip', (1, 1, 0), [7777, 7777])
zip64_entry('zip64-local-sizes.zip', (1, 1, 0), [], (S, S), [1, 1])
zip64_entry('zip64-local-one-saturated.zip', (1, 1, 0), [], (S, 1), [1, 1])
patched('zip64-70000-entries.zip', 'zip64-end-disagrees.zip',
        lambda b: b.__setitem__(slice(len(b) - 22 + 8, len(b) - 22 + 10), le('H', 4464)))

# Flags and methods: an encrypted flag on a stored entry, the AES method
# without the flag, strong encryption, a data descriptor flag without one.
def flagged(source, name, flags=None, method=None):
    def edit(b):
        for at in (6, directory_record(b) + 8):
            if flags is not None: b[at:at + 2] = le('H', flags)
            if method is not None: b[at + 2:at + 4] = le('H', method)
    patched(source, name, edit)
zip_of('one.zip', [('a.txt', b'x' * 10)])
flagged('one.zip', 'encrypted-flag-on-stored.zip', flags=1)
flagged('one.zip', 'aes-method-without-flag.zip', method=99)
flagged('one.zip', 'strong-encryption-flag.zip', flags=0x41)
flagged('one.zip', 'descriptor-flag-without-descriptor.zip', flags=8)
def broken_extra(b):  # the extra field's frame runs past its end
    r = directory_record(b); b[r + 30:r + 32] = le('H', 4)
    b[r + 46 + 5:r + 46 + 5] = le('HH', 0x5455, 40); b[len(b) - 10:len(b) - 6] = le('I', len(b) - 22 - r)
patched('one.zip', 'extra-field-overruns.zip', broken_extra)

# Names that are hostile to the file system but list as they stand, and
# names with bytes a listing cannot show.
def hand_made(name, names):  # stored entries of one byte under names given as bytes
    heads, records = b'', b''
    for n in names:
        records += le('IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 0, 0, 0, zlib.crc32(b'x'), 1, 1, len(n), 0, 0, 0, 0, 0,
                      len(heads)) + n
        heads += le('IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0, zlib.crc32(b'x'), 1, 1, len(n), 0) + n + b'x'
    open(name, 'wb').write(heads + records + end(len(names), len(records), len(heads), 0))
hand_made('hostile-names.zip', [b'../../escape.txt', b'/etc/absolute.txt', b'back\\slash.txt', b'dot/./dot/../name',
                                b'', b'del\x7f.txt', b'Path = fake.txt', b'caf\xe9.txt', b'\xff\xfe.txt'])
hand_made('nul-name.zip', [b'a\x00b'])
# Empty fields of the strong encryption header: four bytes each in the
# directory, thirteen in the listing, which passes its bound.
def named_fields(name, count, extra):
    heads, records = [], []
    for i in range(count):
        n = b'%03d' % i
        records.append(le('IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 0, 0, 0, 0, 0, 0, len(n), len(extra), 0, 0, 0, 0,
                          sum(map(len, heads))) + n + extra)
        heads.append(le('IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0, 0, 0, 0, len(n), 0) + n)
    directory = b''.join(records)
    open(name, 'wb').write(b''.join(heads) + directory + end(count, len(directory), sum(map(len, heads)), 0))
named_fields('long-field-names.zip', 509, le('HH', 0x0017, 0) * 16383)
zip_of('bad-utf8-name.zip', [('caf\u00e9.txt', b'x')])
patched('bad-utf8-name.zip', 'bad-utf8-name.zip',
        lambda b: [b.__setitem__(i, 0xFF) for i in (33, directory_record(b) + 49)] and None)

# Names and comments that would read as lines of the listing.
zip_of('carriage-return-name.zip', [('a\rSize = 777\bEncrypted = +', b'x')])
zip_of('line-feed-name.zip', [('a\nPath = b\nSize = 777', b'x')])
commented = zipfile.ZipInfo('a.txt'); commented.comment = b'\nPath = fake\rSize = 99999\bEncrypted = +'
zip_of('entry-comment.zip', [commented])
name = 'plain.txt'.encode()
unicode_path = struct.pack('<HHB', 0x7075, 5 + len(b'a\rSize = 5'), 1) + struct.pack('<I', zlib.crc32(name)) + b'a\rSize = 5'
renamed = zipfile.ZipInfo('plain.txt'); renamed.extra = unicode_path
zip_of('unicode-path-field.zip', [renamed])

# Other formats, some named as a ZIP.
with tarfile.open('d.tar', 'w') as t: t.add('d')
with tarfile.open('d.tar.gz', 'w:gz') as t: t.add('d')
os.link('d.tar', 'tar-named.zip')
)py";

// What an inspection came to: its facts, or the kind of error it threw.
struct Outcome {
  // Exactly one of the two optionals is set in what outcomeOf returns. The printing operator
  // relies on this: it reads inspection without a check once it has seen that error is empty.
  std::optional<ArchiveInspection> inspection;
  // Just the kind is kept, so two errors of one kind with different messages count as the same
  // outcome.
  std::optional<ArchiveServiceError::Kind> error;
  // Compares both optionals in full, so an inspection never equals an error. Inspections are
  // compared through ArchiveInspection's own ==, which may tell apart more than the three facts
  // printed below.
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when an EXPECT_EQ on two outcomes fails, so
// it has to stay in the same namespace as Outcome.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  // The error is looked at first because inspection is empty whenever it is set, and the return
  // below would then dereference an empty optional.
  if (outcome.error) return out << "error " << static_cast<int>(*outcome.error);
  return out << outcome.inspection->entryCount << " entries, " << outcome.inspection->totalUncompressedBytes
             << " bytes" << (outcome.inspection->needsPassword ? ", encrypted" : "");
}

// Turns a throwing call into a value, so that an archive which both ways refuse can be compared
// like one which both accept. The call must happen in here: callers pass a lambda, since an
// argument evaluated beforehand would throw outside the try block. An exception of another type is
// not caught and fails the test, instead of passing for an outcome.
Outcome outcomeOf(const std::function<ArchiveInspection()>& inspect) {
  try {
    return {inspect(), std::nullopt};
  } catch (const ArchiveServiceError& error) {
    return {std::nullopt, error.kind()};
  }
}

// Detection runs once, on the first call, and later calls get the same engine. Every row therefore
// compares the two ways of reading with one and the same tool.
const SevenZipEngine& engine() {
  static const SevenZipEngine tool =
      SevenZipEngine::detect({}, FileURL::fileURL(orvane::testing::selfExecutable(), false));
  return tool;
}

// Makes all the archives on the first call and afterwards just returns the folder, so either test
// can run alone or in any order. What a test adds to the folder stays there for the tests that
// follow.
fs::path archives() {
  // Declared ahead of made, whose initializer already runs commands in this folder. Being static,
  // it needs no capture in the lambda and lasts until the program exits.
  static orvane::testing::TemporaryFolder folder;
  // The bool carries no information. Initializing a static local is what makes the lambda run a
  // single time, even if several threads were to arrive together.
  static const bool made = [] {
    // The order matters, as later commands use what earlier ones left. The Python program comes
    // first because it creates d, which 7zz packs, and self-extractor.zip, whose offsets zip -A
    // adjusts for the 17 bytes of shell script put in front. Likewise aes.zip must exist before it
    // is copied and given an unencrypted entry, d.7z before it is copied under a ZIP's name, and
    // link before zip -y stores it as a link. The program is a raw string, so escapes such as \n
    // reach Python unchanged.
    const std::vector<std::vector<std::string>> commands{
        {"python3", "-c", hostileZIPsProgram},
        {"7zz", "a", "-bd", "-tzip", "-psecret", "-mem=ZipCrypto", "zipcrypto.zip", "d"},
        {"7zz", "a", "-bd", "-tzip", "-psecret", "-mem=AES256", "aes.zip", "d"},
        {"cp", "aes.zip", "partly-encrypted.zip"},
        {"python3", "-c", "import zipfile; zipfile.ZipFile('partly-encrypted.zip', 'a').writestr('open.txt', 'x')"},
        {"7zz", "a", "-bd", "d.7z", "d"},
        {"7zz", "a", "-bd", "-psecret", "-mhe=on", "encrypted-headers.7z", "d"},
        {"cp", "d.7z", "7z-named.zip"},
        {"ln", "-s", "d/sub/b.txt", "link"},
        {"zip", "-qy", "symbolic-link.zip", "link", "d/a.txt"},
        {"mkdir", "folder.zip"},
        {"zip", "-qA", "self-extractor.zip"},
    };
    // A failed command is reported but does not stop the rest, so one missing program is named for
    // each command that needs it. The failure belongs to whichever test called first, and the
    // commands are not tried again.
    for (const auto& command : commands)
      if (orvane::testing::runTool(command, folder.path()) != 0) ADD_FAILURE() << "could not run " << command[0];
    return true;
  }();
  (void)made;
  return folder.path();
}

// Agreement with the tool is not enough by itself: an engine that always called the tool would
// pass. So each row also states which way the archive must be read, and a change that makes the
// reader too bold or too timid shows up even while the outcomes still match.
TEST(ZIPDirectory, ComesToWhatTheToolsListingSaysOrLeavesTheArchiveToTheTool) {
  struct Case {
    const char* archive;
    // Whether zipdirectory::inspect must return a value. The expectation is the same by path and
    // through the folder's descriptor.
    bool readInProcess;
    // Empty means that no password is given. The default lets most rows leave it out. The reader
    // itself is never handed the password, so the three rows for aes.zip expect the same reading
    // and differ just in what the engine and the tool are told.
    std::optional<std::string> password = std::nullopt;
  };
  // The rows marked true hold archives whose records agree with each other, even where they agree
  // on something false: zero-bomb-lying-alike.zip unpacks to 16 MiB, but both its headers say
  // 1000. The rows marked false hold records that conflict or allow a second reading, text that
  // could break up a listing, and files that are no plain ZIP. In truncated-directory.zip the end
  // record gives the directory 50 bytes, though one record takes 46 + 5 = 51 and there are two. In
  // zip64-end-disagrees.zip one count is 4464, which is 70000 - 65536, instead of the saturated
  // 0xFFFF.
  const Case cases[] = {
      {"ordinary.zip", true},
      {"small-files.zip", true},
      {"zip64-70000-entries.zip", true},
      {"zip64-entry.zip", true},
      {"data-descriptors.zip", true},
      {"empty.zip", true},
      {"duplicate-names.zip", true},
      {"long-name.zip", true},
      {"archive-comment.zip", true},
      {"upper-case.ZIP", true},
      {"code-page-names.zip", true},
      {"sized-directory.zip", true},
      {"zero-bomb-lying-alike.zip", true},
      {"symbolic-link.zip", true},
      {"zipcrypto.zip", true},
      {"aes.zip", true},
      {"aes.zip", true, "secret"},
      {"aes.zip", true, "wrong"},
      {"partly-encrypted.zip", true},
      {"zip64-sizes.zip", true},
      {"zip64-local-sizes.zip", true},
      {"encrypted-flag-on-stored.zip", true},
      {"aes-method-without-flag.zip", true},
      {"hostile-names.zip", true},
      {"bad-utf8-name.zip", true},
      {"comment-holds-an-end-record.zip", false},
      {"comment-holds-a-copy-of-the-end-record.zip", false},
      {"zip-after-zip.zip", false},
      {"count-too-high.zip", false},
      {"count-too-low.zip", false},
      {"truncated-directory.zip", false},
      {"truncated-end.zip", false},
      {"self-extractor.zip", false},
      {"zip64-offset-alone.zip", false},
      {"zip64-compressed-alone.zip", false},
      {"zip64-value-too-many.zip", false},
      {"zip64-disk-number.zip", false},
      {"zip64-values-unasked.zip", false},
      {"zip64-local-one-saturated.zip", false},
      {"zip64-end-disagrees.zip", false},
      {"strong-encryption-flag.zip", false},
      {"descriptor-flag-without-descriptor.zip", false},
      {"extra-field-overruns.zip", false},
      {"nul-name.zip", false},
      {"long-field-names.zip", false},
      {"local-size-lies.zip", false},
      {"directory-size-lies.zip", false},
      {"descriptor-size-lies.zip", false},
      {"local-name-differs.zip", false},
      {"local-signature-broken.zip", false},
      {"trailing-bytes.zip", false},
      {"leading-bytes.zip", false},
      {"truncated.zip", false},
      {"overlapping-entries.zip", false},
      {"split-archive.zip", false},
      {"carriage-return-name.zip", false},
      {"line-feed-name.zip", false},
      {"entry-comment.zip", false},
      {"unicode-path-field.zip", false},
      {"tar-named.zip", false},
      {"7z-named.zip", false},
      {"folder.zip", false},
      {"missing.zip", false},
      {"d.tar", false},
      {"d.tar.gz", false},
      {"d.7z", false},
      {"encrypted-headers.7z", false},
      {"encrypted-headers.7z", false, "secret"},
  };
  // The same archives in a held folder, as the archive a job has just made:
  // read alike through the folder's descriptor.
  const platform::FileDescriptor folder(::open(archives().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Stops the test here, as half of the checks in each row need this descriptor.
  ASSERT_TRUE(folder.isValid());
  for (const Case& row : cases) {
    // Names the row in every failure below. The password is included because aes.zip and
    // encrypted-headers.7z appear more than once.
    SCOPED_TRACE(row.archive + std::string(row.password ? " with password " + *row.password : ""));
    const FileURL archive = FileURL::fileURL((archives() / row.archive).string(), false);
    // The reference for the row: the tool is asked directly, whatever the in-process reader would
    // make of the archive. If it refuses, the error's kind is what the other readings must come
    // to.
    const Outcome listed = outcomeOf([&] { return engine().inspectWithTool(archive, row.password); });
    const Outcome inspected = outcomeOf([&] { return engine().inspect(archive, row.password); });
    // Holds for all rows, including those left to the tool. For missing.zip and folder.zip too,
    // the engine must end as the tool does.
    EXPECT_EQ(inspected, listed);
    // Asks the reader directly, since the engine's result does not show who produced it. For
    // local-size-lies.zip the first local header claims 5000 bytes while the directory says 110,
    // so the reader must return nullopt. An exception here would also fail the row: doubt about an
    // archive is expressed by an empty result, not by an error.
    EXPECT_EQ(zipdirectory::inspect(archive.path, SevenZipEngine::maximumOutputBytes).has_value(), row.readInProcess);
    // Carries the full path together with the open folder and the bare name inside it. The
    // descriptor stays open for the whole loop, so it outlives each of these.
    const EnginePath held(archive, folder.get(), row.archive);
    // Compared with the listing made above by path, so the tool's direct answer serves both ways
    // of naming the archive.
    EXPECT_EQ(outcomeOf([&] { return engine().inspect(held, row.password); }), listed);
    EXPECT_EQ(zipdirectory::inspect(folder.get(), row.archive, SevenZipEngine::maximumOutputBytes).has_value(),
              row.readInProcess);
  }
  // Below a held folder, a link is left to the tool, even to a plain ZIP.
  fs::create_symlink("ordinary.zip", archives() / "link-to-ordinary.zip");
  // The link's target is relative and lies in the same folder, so it would resolve. The refusal is
  // about the link itself, not about a target that cannot be found.
  EXPECT_EQ(zipdirectory::inspect(folder.get(), "link-to-ordinary.zip", SevenZipEngine::maximumOutputBytes), std::nullopt);
  // The counterpart to the check above: the link's target, opened through the same descriptor, is
  // read. Without this, a reader that refused everything below a folder would pass.
  EXPECT_NE(zipdirectory::inspect(folder.get(), "ordinary.zip", SevenZipEngine::maximumOutputBytes), std::nullopt);
}

// Past the entries whose listing the tool's bound surely holds, the tool
// lists (and refuses a listing too large, as it always did); a stop ends a
// long reading.
TEST(ZIPDirectory, LeavesToTheToolAListingThatMightPassItsBoundAndStopsWhenAsked) {
  // The first test expects this very archive to be read in process under the engine's full bound,
  // so the nullopt below can come only from the smaller one.
  const std::string archive = (archives() / "zip64-70000-entries.zip").string();
  // The bound is 1,048,576 bytes. A line "Path = f000000" with its line end takes 15 bytes, so
  // 70000 entries need 1,050,000 for their names alone, already more than allowed.
  EXPECT_EQ(zipdirectory::inspect(archive, 1 << 20), std::nullopt);
  std::stop_source stop;
  // Requested before the reading starts, so the result does not depend on timing or on a second
  // thread.
  stop.request_stop();
  // A stop has to come out as a thrown error. A nullopt would mean "leave it to the tool" and
  // start more work after the caller asked for an end. The full bound is passed so that the reader
  // does not give up on the listing's size before it notices the stop.
  EXPECT_EQ(orvane::testing::thrownArchiveError(
                [&] { zipdirectory::inspect(archive, SevenZipEngine::maximumOutputBytes, stop.get_token()); }),
            ArchiveServiceError::cancelled());
}

}  // namespace
