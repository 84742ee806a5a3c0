#pragma once
// The root of every component's error type. A component derives one class
// with a `Kind` enumeration and the payload its cases carry; `what()` is the
// user-facing text.
#include <exception>
#include <string>

namespace orvane {

class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

}  // namespace orvane
