#pragma once
// Test support: the real archive tools run with an argument vector (never a
// shell), in a private temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Archives/ArchiveServiceError.hpp"

#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace orvane::testing {

using TemporaryFolder = TemporaryDirectory;

// Runs `arguments` (found on PATH) in `folder` with its output discarded, and
// returns its exit status; -1 when it could not be started.
inline int runTool(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  return runProgram(arguments, {.directory = folder.string(), .captureError = true}).status;
}

// Runs a Python program in `folder`; its own arguments follow it.
inline int runPython(const std::string& program, const std::filesystem::path& folder,
                     std::vector<std::string> arguments = {}) {
  std::vector<std::string> command{"python3", "-c", program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runTool(command, folder);
}

// The ArchiveServiceError that `work` throws; a test failure when it throws
// none.
inline ArchiveServiceError thrownArchiveError(const std::function<void()>& work) {
  try {
    work();
  } catch (const ArchiveServiceError& error) {
    return error;
  }
  ADD_FAILURE() << "no ArchiveServiceError was thrown";
  return ArchiveServiceError::cancelled();
}

}  // namespace orvane::testing
