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

// Whether a table kept in case order, and indexed by the case, has one row
// for every case and each row names the case of its index. Tables that run
// beside an enumeration carry that column so the build checks them:
//   static_assert(rowsFollowCases(items, &Item::action));
// `caseCount` defaults to the size of the enumeration's name table.
template <class E, class Row, std::size_t N>
constexpr bool rowsFollowCases(const std::array<Row, N>& rows, E Row::*column,
                               std::size_t caseCount = RawValueTable<E>::names.size()) {
  if (N != caseCount) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].*column != static_cast<E>(i)) return false;
  return true;
}

// Every case, in declaration order.
template <class E>
constexpr auto allCases() {
  std::array<E, RawValueTable<E>::names.size()> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
  return cases;
}

}  // namespace orvane
