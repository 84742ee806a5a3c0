#pragma once
// UUIDs, written in canonical upper-case text unless a caller asks for lower.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  static Uuid random();
  // Accepts the 36-character hyphenated form in either letter case.
  static std::optional<Uuid> parse(std::string_view text);

  std::string uppercaseString() const;
  std::string lowercaseString() const;

  auto operator<=>(const Uuid&) const = default;
};

}  // namespace orvane::platform

template <>
struct std::hash<orvane::platform::Uuid> {
  std::size_t operator()(const orvane::platform::Uuid& uuid) const noexcept {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(uuid.bytes.data()), uuid.bytes.size()));
  }
};
