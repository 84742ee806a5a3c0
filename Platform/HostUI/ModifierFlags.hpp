#pragma once
// The modifier keys held at this moment, with the platform's bit values.
// Linux has no process-wide keyboard state a background extension could
// read, so whoever plays the file manager sets the flags with each click.
#include <cstdint>

namespace orvane::platform {

struct ModifierFlags {
  static constexpr std::uint64_t shift = 0x20000;
  static constexpr std::uint64_t control = 0x40000;
  static constexpr std::uint64_t option = 0x80000;
  static constexpr std::uint64_t command = 0x100000;

  static std::uint64_t current();
  static void setCurrent(std::uint64_t flags);
};

}  // namespace orvane::platform
