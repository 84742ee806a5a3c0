#pragma once
// Puts another descriptor in place of standard output or standard error
// while it lives, for tests of what the product itself writes there.
// Nothing may print a test failure in between: the failure would land in the
// replacement.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "Platform/Files/FileDescriptor.hpp"

namespace orvane::testing {

class StreamRedirection {
 public:
  StreamRedirection(int target, int replacement) : target_(target), saved_(::dup(target)) {
    std::cout.flush();
    std::fflush(nullptr);
    ::dup2(replacement, target);
  }
  ~StreamRedirection() {
    std::fflush(nullptr);
    ::dup2(saved_.get(), target_);
  }
  StreamRedirection(const StreamRedirection&) = delete;
  StreamRedirection& operator=(const StreamRedirection&) = delete;

 private:
  int target_;
  platform::FileDescriptor saved_;
};

}  // namespace orvane::testing
