#pragma once
// The one error of file access: which call failed on which path, or why the
// file was refused. `what()` names the call and the path.
#include <string>
#include <string_view>

#include "Platform/Core/Error.hpp"

namespace orvane::platform {

class FileError : public Error {
 public:
  enum class Kind {
    systemCall,      // a system call failed; code() is its errno
    notRegularFile,  // a link, folder, FIFO or device where a file was expected
    tooLarge,        // larger than the caller's bound
  };
  FileError(Kind kind, int code, std::string_view operation, std::string path);

  Kind kind() const noexcept { return kind_; }
  int code() const noexcept { return code_; }
  const std::string& path() const noexcept { return path_; }

 private:
  Kind kind_;
  int code_;
  std::string path_;
};

}  // namespace orvane::platform
