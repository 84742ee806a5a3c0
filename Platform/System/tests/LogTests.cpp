// The log's lines on standard error: one line per record, whatever a file
// name inside the message holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/System/Log.hpp"
#include "TestSupport/StreamRedirection.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

using orvane::platform::Logger;

// Returns what one notice writes to standard error, by pointing that stream at a file for the
// duration of the call.
std::string echoed(std::string_view message) {
  orvane::testing::TemporaryDirectory folder;
  const std::string path = folder.path() + "/stderr";
  std::FILE* file = std::fopen(path.c_str(), "w+");
  {
    // The inner scope ends the redirection before fclose closes the descriptor it points to.
    orvane::testing::StreamRedirection error(STDERR_FILENO, ::fileno(file));
    orvane::platform::setLogEcho(true);
    Logger("com.example.test", "log").notice(message);
    orvane::platform::setLogEcho(false);
  }
  std::fclose(file);
  return orvane::platform::FileDescriptor::openRegularFile(path).readAtMost(1 << 20);
}

TEST(LogEcho, ControlCharactersFromANameAreEscapedAndTheRecordStaysOneLine) {
  // Escape, bell and newline bytes become \x1b, \x07 and \x0a, so the only raw newline is the one
  // that ends the record. The UTF-8 bytes of é pass unescaped below.
  EXPECT_EQ(echoed("watching /w/\x1b]0;owned\x07\nfake record"),
            "[com.example.test:log] default: watching /w/\\x1b]0;owned\\x07\\x0afake record\n");
  EXPECT_EQ(echoed("plain /w/é"), "[com.example.test:log] default: plain /w/é\n");
}

}  // namespace
