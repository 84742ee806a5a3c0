#pragma once
// Standard output as orvane writes it. std::cout goes through a buffer that
// writes with write(2) and keeps the reason of the first write that failed,
// so that the failure is told in the user's words with its cause ("cannot
// write standard output: No space left on device"), and told once.
//
//   - main() installs the buffer before any command runs, and after the
//     command returns flushes it and reports a failure unless the command
//     already has (the exit status is then 1);
//   - a command that tells the user itself (drain says which requests stay
//     in "Failed") takes the text from failure() and marks it reported.
// Lines reach a terminal as they end, as with the C library's stdout; to a
// file or a pipe they go in large writes.
#include <optional>
#include <string>

namespace orvane::host::standard_output {

// Puts the checked buffer under std::cout (once; later calls do nothing).
void install();

// Flushes std::cout. "cannot write standard output: REASON" once a write has
// failed, or absent while every write has succeeded.
std::optional<std::string> failure();

// Says that the failure has been told to the user.
void markReported();
bool reported();

}  // namespace orvane::host::standard_output
