/*
 * Turns Finder actions and modifier keys into JSON and back: an action travels as its name, the
 * keys as their raw integer, read as an 8-bit unsigned value.
 */
#include "OrvaneActionKit/FinderAction.hpp"

#include "OrvaneActionKit/FinderModifierKeys.hpp"

namespace orvane {

namespace json = platform::json;

json::Json toJSON(FinderAction action) { return std::string(rawValue(action)); }

FinderAction finderActionFromJSON(const json::Json& value) {
  return json::named(value, fromRawValue<FinderAction>, "FinderAction");
}

json::Json toJSON(FinderModifierKeys keys) { return keys.rawValue; }

FinderModifierKeys finderModifierKeysFromJSON(const json::Json& value) {
  return FinderModifierKeys(json::integer<std::uint8_t>(value));
}

}  // namespace orvane
