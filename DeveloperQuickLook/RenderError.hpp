#pragma once
// Why a developer page could not be built. Equal when of the same kind; the
// user-facing text is fixed English.
#include <array>
#include <functional>
#include <string_view>

#include "Platform/Core/Error.hpp"

namespace orvane::DeveloperPreviewRenderer {

class RenderError : public Error {
 public:
  enum class Kind { tooLarge, unsupportedEncoding, malformedJSON, invalidDatabase };

  explicit RenderError(Kind kind);
  Kind kind() const noexcept { return kind_; }
  const std::string& errorDescription() const noexcept { return message(); }

  static std::string_view description(Kind kind);

  friend bool operator==(const RenderError& a, const RenderError& b) { return a.kind_ == b.kind_; }

 private:
  Kind kind_;
};

}  // namespace orvane::DeveloperPreviewRenderer

// Hashing by case, like equality.
template <>
struct std::hash<orvane::DeveloperPreviewRenderer::RenderError> {
  std::size_t operator()(const orvane::DeveloperPreviewRenderer::RenderError& error) const noexcept {
    return std::hash<int>()(static_cast<int>(error.kind()));
  }
};
