#pragma once
// Enumerations identified by name strings. An enumeration E with cases 0..N-1
// specializes RawValueTable<E> with one constexpr array of its names, in case
// order; that single table gives both directions:
//
//   template <> struct RawValueTable<Color> {
//     static constexpr std::array<std::string_view, 2> names{"red", "green"};
//   };
//   rawValue(Color::green) == "green";  fromRawValue<Color>("red") == Color::red
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane {

template <class E>
struct RawValueTable;

template <class E>
constexpr std::string_view rawValue(E value) {
  return RawValueTable<E>::names[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive; absent for any other text.
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view name) {
  const auto& names = RawValueTable<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

// Every case, in declaration order.
template <class E>
constexpr auto allCases() {
  std::array<E, RawValueTable<E>::names.size()> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
  return cases;
}

}  // namespace orvane
