/*
 * Builds a folder of sample archives on the first call and hands that same folder to each later
 * caller in the process. An embedded Python program writes the first files, then command line
 * tools pack some of what it left behind, so the commands depend on their order and on sharing one
 * working folder. One finished tarball is then cut in half to give a damaged archive. A command
 * that fails is recorded as a test failure and the rest still run. Because the files are shared, a
 * test that changes one changes it for the tests after it.
 */
#pragma once
// Real archives for the reader's tests, made once per test program by the
// real tools: Python's zipfile and tarfile, 7zz, bsdtar and gzip. RAR and a
// ZIP whose central directory is encrypted cannot be written by any tool
// here; those few are laid out byte by byte by the Python program below.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ArchiveTestSupport.hpp"

namespace orvane::testing {

// The literal is raw so that escapes such as \n and \x01 reach Python as written; turned into real
// characters here, they would break its quoted strings. Paths are relative, so the program must
// run inside the fixture folder. Both random generators have fixed seeds, which gives the same
// bytes on each run. many.zip and exact.zip lie on either side of 5000 entries. In vint, 300
// becomes the bytes AC 02: the low seven bits with the continuation bit set, then the remaining 2.
// fifo.zip is a pipe without a writer, so a plain blocking open for reading would hang.
inline constexpr const char* makeFixturesProgram = R"py(
import io, os, random, struct, tarfile, zipfile, zlib

os.makedirs('d/sub', exist_ok=True)
os.makedirs('d/empty', exist_ok=True)
open('d/a.txt', 'wb').write(b'hello\n')
open('d/sub/café 日本.txt', 'wb').write(b'abc')

def make_zip(name, entries):
    with zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED) as z:
        for path, data in entries:
            info = zipfile.ZipInfo(path, date_time=(2024, 3, 5, 14, 7, 10))
            if path.endswith('/'):
                info.external_attr = 0o40755 << 16 | 0x10
            z.writestr(info, data)

make_zip('plain.zip', [('docs/', b''), ('docs/readme.md', b'# hi\n'), ('Français/été.txt', b'x' * 1500),
                       ('日本語/ファイル.txt', b''), ('tab\there.txt', b''), ('a\u200db.txt', b''),
                       ('\x01\x02', b''), ('<script>alert("x")</script> & \'q\'.txt', b'<>')])
make_zip('empty.zip', [])
make_zip('many.zip', [('file-%04d.txt' % i, b'') for i in range(5001)])
make_zip('exact.zip', [('file-%04d.txt' % i, b'') for i in range(5000)])
open('fake.gz', 'wb').write(open('plain.zip', 'rb').read())

with tarfile.open('dated.tar.gz', 'w:gz') as tar:
    info = tarfile.TarInfo('when.txt')
    info.mtime = 1709647629
    info.size = 4
    tar.addfile(info, io.BytesIO(b'when'))
with tarfile.open('empty.tar.gz', 'w:gz'):
    pass

# 16 MB holding one 16 GiB entry of zeros (gzip members of 64 MiB each, one
# after another). Walking past it means decompressing all of it.
def member(data):
    deflate = zlib.compressobj(9, zlib.DEFLATED, 31)
    return deflate.compress(data) + deflate.flush()
zeros = member(bytes(64 << 20))
info = tarfile.TarInfo('zeros.bin')
info.size = 256 * (64 << 20)
with open('bomb.tar.gz', 'wb') as bomb:
    bomb.write(member(info.tobuf(format=tarfile.GNU_FORMAT)))
    for _ in range(256):
        bomb.write(zeros)
    bomb.write(member(bytes(1024)))

open('notes.txt', 'wb').write(b'hello\n')
open('data.csv', 'wb').write(b'name,size\nalpha,1\nbeta,2\n')
open('lines.zip', 'wb').write(b'hello\nworld\n')
open('random.zip', 'wb').write(random.Random(6).randbytes(3000))
os.mkfifo('fifo.zip')

# RAR4: blocks of a 16-bit header CRC, type, flags and size. A stored folder
# and file; then a main header whose flags say the block headers are encrypted.
def rar4_block(kind, flags, body, data=b''):
    head = struct.pack('<BHH', kind, flags, 7 + len(body)) + body
    return struct.pack('<H', zlib.crc32(head) & 0xffff) + head + data
def rar4_file(name, data, directory=False):
    dos_time = (44 << 25) | (3 << 21) | (5 << 16) | (14 << 11) | (7 << 5) | 5
    body = struct.pack('<IIBIIBBHI', len(data), len(data), 3, zlib.crc32(data), dos_time, 20, 0x30, len(name),
                       0o40755 if directory else 0o100644) + name
    return rar4_block(0x74, 0x8000 | (0xE0 if directory else 0), body, data)
open('plain4.rar', 'wb').write(b'Rar!\x1a\x07\x00' + rar4_block(0x73, 0, bytes(6)) + rar4_file(b'docs', b'', True) +
                               rar4_file(b'docs/hello.txt', b'hello\n') + rar4_block(0x7b, 0x4000, b''))
open('headers4.rar', 'wb').write(b'Rar!\x1a\x07\x00' + rar4_block(0x73, 0x0080, bytes(6)))
# RAR5: blocks of a CRC-32, a variable-length size and fields. A stored folder
# and file with UTF-8 names; then an archive encryption header (type 4).
def vint(n):
    out = b''
    while True:
        byte, n = n & 0x7f, n >> 7
        if not n:
            return out + bytes([byte])
        out += bytes([byte | 0x80])
def rar5_block(fields, data=b''):
    header = vint(len(fields)) + fields
    return struct.pack('<I', zlib.crc32(header)) + header + data
def rar5_file(name, data, directory=False):
    fields = vint(2) + vint(0x0002) + vint(len(data)) + vint(0x0002 | (0x0001 if directory else 0x0004))
    fields += vint(len(data)) + vint(0o40755 if directory else 0o100644) + struct.pack('<I', 1709647630)
    if not directory:
        fields += struct.pack('<I', zlib.crc32(data))
    return rar5_block(fields + vint(0) + vint(1) + vint(len(name)) + name, data)
RAR5 = b'Rar!\x1a\x07\x01\x00'
open('plain5.rar', 'wb').write(RAR5 + rar5_block(vint(1) + vint(0) + vint(0)) + rar5_file('été'.encode(), b'', True) +
                               rar5_file('été/ファイル.txt'.encode(), b'hello\n') + rar5_block(vint(5) + vint(0) + vint(0)))
open('headers5.rar', 'wb').write(RAR5 + rar5_block(vint(4) + vint(0) + vint(0) + vint(1) + bytes([15]) +
                                                   bytes(range(16)) + bytes(12)))
# ZIP with an encrypted central directory: masked local headers (flag bit 13),
# then an archive extra data record and the directory as opaque bytes.
data = bytearray(open('plain.zip', 'rb').read())
end = data.rfind(b'PK\x05\x06')
size, offset = struct.unpack_from('<II', data, end + 12)
secret = b'PK\x06\x08' + struct.pack('<I', 8) + bytes(8) + random.Random(7).randbytes(size)
out = data[:offset] + secret + data[end:]
struct.pack_into('<I', out, offset + len(secret) + 12, len(secret))
at = 0
while (at := out.find(b'PK\x03\x04', at, offset)) >= 0:
    struct.pack_into('<H', out, at + 6, struct.unpack_from('<H', out, at + 6)[0] | 0x2001)
    at += 4
open('directory.zip', 'wb').write(out)
)py";

// The fixtures, made once and removed when the test program ends.
inline const TemporaryFolder& archiveFixtures() {
  // Initialising a function-local static runs the lambda once, and other threads calling meanwhile
  // wait for it. If the lambda throws, the static stays uninitialised and the next call builds
  // everything again in a new folder.
  static const std::unique_ptr<TemporaryFolder> folder = [] {
    auto made = std::make_unique<TemporaryFolder>();
    const std::filesystem::path at = made->path();
    // Python must come first: it makes the folder d and the ZIP and text files that later commands
    // read. With -mhe=on the 7z headers are encrypted as well, so headers.7z hides even its names
    // without the password, while data.7z still lists them. The -k option keeps notes.txt, which
    // gzip reads twice, giving notes.txt.gz and then notes.txt.tgz.
    const std::vector<std::vector<std::string>> commands{
        {"python3", "-c", makeFixturesProgram},
        {"7zz", "a", "-bd", "x.7z", "d"},
        {"7zz", "a", "-bd", "-psecret", "data.7z", "d"},
        {"7zz", "a", "-bd", "-psecret", "-mhe=on", "headers.7z", "d"},
        {"7zz", "a", "-bd", "-tzip", "-psecret", "-mem=AES256", "aes.zip", "d"},
        {"7zz", "a", "-bd", "-tzip", "-psecret", "-mem=ZipCrypto", "zipcrypto.zip", "d"},
        {"bsdtar", "-czf", "t.tar.gz", "d"},
        {"bsdtar", "-czf", "t.tgz", "d"},
        {"bsdtar", "-czf", "truncated.tar.gz", "d", "plain.zip", "many.zip"},
        {"gzip", "-k", "notes.txt"},
        {"gzip", "-k", "data.csv"},
        {"gzip", "-k", "-S", ".tgz", "notes.txt"},
    };
    // Each command needs at least two words, since the failure message reads command[1]. The
    // failure is charged to whichever test asked for the fixtures first; later tests just find the
    // file missing.
    for (const auto& command : commands)
      if (runTool(command, at) != 0) ADD_FAILURE() << "could not run " << command[0] << " " << command[1];
    // Halving must wait until bsdtar has written the file. The gzip stream then breaks off midway
    // and lacks its closing checksum and length. If bsdtar made no file, file_size throws here and
    // the fixtures are not handed out.
    std::filesystem::resize_file(at / "truncated.tar.gz", std::filesystem::file_size(at / "truncated.tar.gz") / 2);
    return made;
  }();
  return *folder;
}

}  // namespace orvane::testing
