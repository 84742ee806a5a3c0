#pragma once
// A whole file as a test reads it back: its bytes, unchanged.
#include <fstream>
#include <iterator>
#include <string>

namespace orvane::testing {

// The file's bytes; empty when it cannot be opened.
inline std::string fileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace orvane::testing
