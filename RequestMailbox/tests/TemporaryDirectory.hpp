/*
 * Creates a uniquely named folder in the system's temporary directory and deletes it when the
 * object is destroyed. It cannot be copied, because two owners would both delete the same folder.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace orvane::testing {

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    // `mkdtemp` overwrites the six X's in place, so `pattern` holds the real name only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace orvane::testing
