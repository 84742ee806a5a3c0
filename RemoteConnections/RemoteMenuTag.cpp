/*
 * Packs a menu row into an integer tag and turns such a tag back into a connection and folder.
 * tag() joins the row's position with a checksum of the UUID and folder id found there. row()
 * undoes only the position part, and resolve() then recomputes the checksum against the current
 * snapshot, searching the other rows when the position no longer fits. selection() does the bounds
 * checks for both directions.
 */
#include "RemoteConnections/RemoteMenuTag.hpp"

#include "Platform/Core/Text.hpp"

namespace orvane::RemoteMenuTag {
namespace {

// All bit work is unsigned: indexes come from menu items and may be anything.
constexpr std::uint64_t slotMask = 0x7;
constexpr std::uint64_t connectionMask = 0x3F;
constexpr std::uint64_t checksumMask = 0x7FFF;
constexpr unsigned connectionShift = 3;
constexpr unsigned checksumShift = 9;
// The remainder plus 1 runs from 1 to 32767, which just fills the 15 checksum bits and leaves 0
// free for a row that does not exist.
constexpr std::uint64_t checksumModulus = 32767;

constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;

constexpr char keySeparator = '\x01';
// The literal is split because a hex escape takes in every hex digit that follows, and the "c" of
// "choose" is one. The leading control character keeps this key apart from that of a folder whose
// id is "choose".
constexpr std::string_view chooseMarker = "\x02" "choose";

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = fnvOffsetBasis;
  for (const char c : bytes) {
    // Without the cast, a byte of 0x80 or more could be sign-extended where char is signed and
    // would change the upper bits of the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= fnvPrime;
  }
  return hash;
}

// Negative values are refused before the cast, so the unsigned comparison sees only real
// positions.
bool isIndex(std::int64_t index, std::size_t count) {
  return index >= 0 && static_cast<std::uint64_t>(index) < count;
}

// Shifts folder positions up by one so that 0 can stand for the choose row: folder 0 gives 1 and
// folder 2 gives 3.
std::uint64_t slot(const Row& row) {
  if (const auto* upload = std::get_if<Row::Upload>(&row.value))
    return (static_cast<std::uint64_t>(upload->destinationIndex) + 1) & slotMask;
  return 0;
}

}  // namespace

std::int64_t Row::connectionIndex() const {
  return std::visit([](const auto& r) { return r.connectionIndex; }, value);
}

bool Selection::operator==(const Selection& other) const {
  if (connectionID != other.connectionID || destinationID.has_value() != other.destinationID.has_value()) return false;
  // Both sides have an id or both lack one by this point, so testing one is enough before both are
  // read.
  return !destinationID || platform::text::equal(*destinationID, *other.destinationID);
}

std::optional<Selection> selection(const Row& row, const std::vector<RemoteMenuConnection>& connections) {
  const std::int64_t c = row.connectionIndex();
  if (!isIndex(c, connections.size())) return std::nullopt;
  const RemoteMenuConnection& connection = connections[static_cast<std::size_t>(c)];
  if (const auto* upload = std::get_if<Row::Upload>(&row.value)) {
    if (!isIndex(upload->destinationIndex, connection.destinations.size())) return std::nullopt;
    return Selection{connection.connectionID,
                     connection.destinations[static_cast<std::size_t>(upload->destinationIndex)].id};
  }
  return Selection{connection.connectionID, std::nullopt};
}

std::int64_t checksum(const Row& row, const std::vector<RemoteMenuConnection>& connections) {
  const auto selected = selection(row, connections);
  if (!selected) return 0;
  std::string key = selected->connectionID.lowercaseString();
  key += keySeparator;
  if (selected->destinationID) {
    key += *selected->destinationID;
  } else {
    key += chooseMarker;
  }
  return static_cast<std::int64_t>(fnv1a(key) % checksumModulus + 1);
}

// For connection 2, folder 1 and a checksum of 5, the parts are 0xA000000, 0xA00, 0x10 and 2,
// which make 0xA000A12. A connection position above 63 wraps, so 70 is stored as 6, and resolve()
// has to find that row by its checksum.
std::int64_t tag(const Row& row, const std::vector<RemoteMenuConnection>& connections) {
  const auto sum = static_cast<std::uint64_t>(checksum(row, connections)) & checksumMask;
  const auto connection = static_cast<std::uint64_t>(row.connectionIndex()) & connectionMask;
  const std::uint64_t bits = static_cast<std::uint64_t>(firstTag) | (sum << checksumShift) |
                             (connection << connectionShift) | slot(row);
  return static_cast<std::int64_t>(bits);
}

std::optional<Row> row(std::int64_t tag) {
  if (tag < firstTag || tag > lastTag) return std::nullopt;
  const auto bits = static_cast<std::uint64_t>(tag);
  // Reading 0xA000A12 back gives connection 2 and slot 2, hence folder 1. These are positions only
  // and may lie outside the snapshot.
  const auto connection = static_cast<std::int64_t>((bits >> connectionShift) & connectionMask);
  const auto s = static_cast<std::int64_t>(bits & slotMask);
  return s == 0 ? Row::choose(connection) : Row::upload(connection, s - 1);
}

std::optional<Selection> resolve(std::int64_t tag, const std::vector<RemoteMenuConnection>& connections) {
  const auto decoded = row(tag);
  if (!decoded) return std::nullopt;
  // A tag made for a row that did not exist carries 0 here. Rows in the snapshot have a checksum
  // of at least 1, so such a tag resolves to nothing.
  const auto wanted = static_cast<std::int64_t>((static_cast<std::uint64_t>(tag) >> checksumShift) & checksumMask);

  if (const auto direct = selection(*decoded, connections); direct && checksum(*decoded, connections) == wanted)
    return direct;

  // The snapshot changed since the menu was built: look for the one row of
  // the same case that carries the checksum. Ambiguity resolves to nothing.
  const bool wantChoose = decoded->isChoose();
  std::optional<Selection> found;
  int matches = 0;
  // Keeps the first match but goes on counting, since a second match makes the answer ambiguous.
  // Both loops stop once two are found.
  const auto consider = [&](const Row& candidate) {
    if (checksum(candidate, connections) != wanted) return;
    if (++matches == 1) found = selection(candidate, connections);
  };
  for (std::size_t i = 0; i < connections.size() && matches < 2; ++i) {
    const auto c = static_cast<std::int64_t>(i);
    if (wantChoose) {
      consider(Row::choose(c));
    } else {
      for (std::size_t j = 0; j < connections[i].destinations.size() && matches < 2; ++j)
        consider(Row::upload(c, static_cast<std::int64_t>(j)));
    }
  }
  return matches == 1 ? found : std::nullopt;
}

}  // namespace orvane::RemoteMenuTag
