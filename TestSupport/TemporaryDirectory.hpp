#pragma once
// A private temporary folder for one test (or one benchmark program), removed
// with everything in it.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "TestSupport/FileContents.hpp"

namespace orvane::testing {

class TemporaryDirectory {
 public:
  // Named NAME-XXXXXX in the temporary directory.
  explicit TemporaryDirectory(const std::string& name = "orvane-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes `content` to `name` (folders made as needed) and returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    const std::filesystem::path file = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(file.parent_path());
    writeFile(file.string(), content);
    return file.string();
  }

 private:
  std::string path_;
};

}  // namespace orvane::testing
