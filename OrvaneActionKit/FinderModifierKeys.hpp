#pragma once
// The modifier keys held when an action was chosen: a bit set over an 8-bit
// raw value. Any raw value is kept as it is, including the unnamed bits 4-7.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include "Platform/Core/Json.hpp"

namespace orvane {

struct FinderModifierKeys {
  std::uint8_t rawValue = 0;

  constexpr FinderModifierKeys() = default;
  constexpr explicit FinderModifierKeys(std::uint8_t raw) : rawValue(raw) {}
  // The union of the given members.
  constexpr FinderModifierKeys(std::initializer_list<FinderModifierKeys> members) {
    for (auto m : members) rawValue |= m.rawValue;
  }

  static const FinderModifierKeys command, option, shift, control;

  constexpr bool isEmpty() const { return rawValue == 0; }
  constexpr bool contains(FinderModifierKeys m) const { return (rawValue & m.rawValue) == m.rawValue; }

  constexpr FinderModifierKeys unioned(FinderModifierKeys o) const { return FinderModifierKeys(rawValue | o.rawValue); }
  constexpr FinderModifierKeys intersection(FinderModifierKeys o) const {
    return FinderModifierKeys(rawValue & o.rawValue);
  }
  constexpr FinderModifierKeys symmetricDifference(FinderModifierKeys o) const {
    return FinderModifierKeys(rawValue ^ o.rawValue);
  }
  constexpr FinderModifierKeys subtracting(FinderModifierKeys o) const {
    return FinderModifierKeys(rawValue & ~o.rawValue);
  }
  constexpr bool isSubset(FinderModifierKeys of) const { return (rawValue & ~of.rawValue) == 0; }
  constexpr bool isSuperset(FinderModifierKeys of) const { return of.isSubset(*this); }
  constexpr bool isDisjoint(FinderModifierKeys with) const { return (rawValue & with.rawValue) == 0; }

  // Inserts `m`; returns whether it was new, and the member after insertion.
  constexpr std::pair<bool, FinderModifierKeys> insert(FinderModifierKeys m) {
    const bool inserted = !contains(m);
    rawValue |= m.rawValue;
    return {inserted, m};
  }
  // Removes `m`; returns the members that were present and removed, if any.
  constexpr std::optional<FinderModifierKeys> remove(FinderModifierKeys m) {
    const auto removed = intersection(m);
    rawValue &= static_cast<std::uint8_t>(~m.rawValue);
    return removed.isEmpty() ? std::nullopt : std::optional(removed);
  }
  // Inserts `m`; returns the members of `m` that were already present, if any.
  constexpr std::optional<FinderModifierKeys> update(FinderModifierKeys m) {
    const auto previous = intersection(m);
    rawValue |= m.rawValue;
    return previous.isEmpty() ? std::nullopt : std::optional(previous);
  }
  constexpr void formUnion(FinderModifierKeys o) { rawValue |= o.rawValue; }
  constexpr void formIntersection(FinderModifierKeys o) { rawValue &= o.rawValue; }
  constexpr void formSymmetricDifference(FinderModifierKeys o) { rawValue ^= o.rawValue; }
  constexpr void subtract(FinderModifierKeys o) { rawValue &= static_cast<std::uint8_t>(~o.rawValue); }

  constexpr bool operator==(const FinderModifierKeys&) const = default;
};

inline constexpr FinderModifierKeys FinderModifierKeys::command(std::uint8_t{1});
inline constexpr FinderModifierKeys FinderModifierKeys::option(std::uint8_t{2});
inline constexpr FinderModifierKeys FinderModifierKeys::shift(std::uint8_t{4});
inline constexpr FinderModifierKeys FinderModifierKeys::control(std::uint8_t{8});

// JSON form: the raw value as a number from 0 to 255.
platform::json::Json toJSON(FinderModifierKeys keys);
FinderModifierKeys finderModifierKeysFromJSON(const platform::json::Json& value);

}  // namespace orvane

template <>
struct std::hash<orvane::FinderModifierKeys> {
  std::size_t operator()(orvane::FinderModifierKeys k) const noexcept { return std::hash<std::uint8_t>{}(k.rawValue); }
};
