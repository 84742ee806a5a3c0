#pragma once
// Integer tags of the remote rows of the Finder menu. A tag packs the row's
// place in the menu snapshot with a 15-bit checksum of what the row means,
// so that a click resolved against a newer snapshot either finds the same
// connection and folder again or finds nothing; never a neighbour that moved
// into the old place.
//
//   bits 0-2   slot: 0 for a choose-folder row, (folder index + 1) mod 8
//   bits 3-8   connection index mod 64
//   bits 9-23  checksum of the row, 1 to 32767 (0: row not in the snapshot)
//   bits 24-27 0xA
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Core/Uuid.hpp"
#include "RemoteConnections/RemoteMenuConnection.hpp"

namespace orvane::RemoteMenuTag {

inline constexpr std::int64_t firstTag = 0xA000000;
inline constexpr std::int64_t lastTag = 0xAFFFFFF;

struct Row {
  struct Upload {
    std::int64_t connectionIndex;
    std::int64_t destinationIndex;
    bool operator==(const Upload&) const = default;
  };
  struct Choose {
    std::int64_t connectionIndex;
    bool operator==(const Choose&) const = default;
  };

  std::variant<Upload, Choose> value;

  static Row upload(std::int64_t connectionIndex, std::int64_t destinationIndex) {
    return Row{Upload{connectionIndex, destinationIndex}};
  }
  static Row choose(std::int64_t connectionIndex) { return Row{Choose{connectionIndex}}; }

  bool isChoose() const { return std::holds_alternative<Choose>(value); }
  std::int64_t connectionIndex() const;

  bool operator==(const Row&) const = default;
};

// What a row means: a connection, and for an upload row one of its folders.
struct Selection {
  platform::Uuid connectionID;
  std::optional<std::string> destinationID;  // absent for a choose row

  bool operator==(const Selection& other) const;
};

std::int64_t tag(const Row& row, const std::vector<RemoteMenuConnection>& connections);

// The row a tag names by position; absent outside the tag range. The
// checksum bits are not examined.
std::optional<Row> row(std::int64_t tag);

// The row's place and checksum checked against `connections`: the row at the
// decoded place when its checksum matches, otherwise the one row of the same
// case anywhere whose checksum matches, otherwise absent.
std::optional<Selection> resolve(std::int64_t tag, const std::vector<RemoteMenuConnection>& connections);

// The connection and folder at the row's place; absent when there is none.
std::optional<Selection> selection(const Row& row, const std::vector<RemoteMenuConnection>& connections);

// 1 to 32767 for a row in the snapshot (FNV-1a of the lower-case connection
// UUID and the folder id as stored), 0 for one that is not.
std::int64_t checksum(const Row& row, const std::vector<RemoteMenuConnection>& connections);

}  // namespace orvane::RemoteMenuTag
