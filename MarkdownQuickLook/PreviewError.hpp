#pragma once
// The Markdown preview's own failures, with their user-facing texts.
#include <cstdint>

#include "Platform/Core/Error.hpp"

namespace orvane {

class PreviewError : public Error {
 public:
  enum class Kind { fileTooLarge, unsupportedEncoding };

  // The file is larger than `limit` bytes.
  static PreviewError fileTooLarge(std::int64_t limit);
  static PreviewError unsupportedEncoding();

  Kind kind() const noexcept { return kind_; }
  // The limit of `fileTooLarge`, in bytes.
  std::int64_t limit() const noexcept { return limit_; }

 private:
  PreviewError(Kind kind, std::int64_t limit, std::string message)
      : Error(std::move(message)), kind_(kind), limit_(limit) {}
  Kind kind_;
  std::int64_t limit_;
};

}  // namespace orvane
