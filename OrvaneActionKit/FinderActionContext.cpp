/*
 * Flattens a menu context's paths into one list, compares contexts and carries them through JSON.
 * toJSON and fromJSON have to use the same keys, since reading requires each one except the
 * target.
 */
#include "OrvaneActionKit/FinderActionContext.hpp"

namespace orvane {

namespace json = platform::json;

std::vector<std::string> FinderActionContext::relevantPaths() const {
  std::vector<std::string> paths;
  paths.reserve(selection.size() + 1);
  if (target) paths.push_back(*target);
  paths.insert(paths.end(), selection.begin(), selection.end());
  return paths;
}

bool FinderActionContext::operator==(const FinderActionContext& other) const {
  namespace text = platform::text;
  if (target.has_value() != other.target.has_value()) return false;
  // The check above leaves both targets present or both absent, so testing one is enough before
  // dereferencing both.
  if (target && !text::equal(*target, *other.target)) return false;
  if (selection.size() != other.selection.size()) return false;
  for (std::size_t i = 0; i < selection.size(); ++i)
    if (!text::equal(selection[i], other.selection[i])) return false;
  return source == other.source && modifiers == other.modifiers && text::equal(options, other.options);
}

json::Json FinderActionContext::toJSON() const {
  json::Json object = json::Json::object();
  // Without a target the key is left out altogether, which fromJSON reads back as an absent
  // target.
  if (target) object["target"] = *target;
  object["selection"] = selection;
  object["source"] = std::string(rawValue(source));
  object["modifiers"] = modifiers.rawValue;
  // Starts as an empty object so that a context without options still writes "options": {}, a key
  // fromJSON insists on.
  json::Json optionsObject = json::Json::object();
  for (const auto& [key, value] : options) optionsObject[key] = value;
  object["options"] = std::move(optionsObject);
  return object;
}

FinderActionContext FinderActionContext::fromJSON(const json::Json& value) {
  FinderActionContext context;
  if (const auto* target = json::optional(value, "target")) context.target = json::string(*target);
  context.selection = json::stringArray(json::required(value, "selection"));
  context.source = json::named(json::required(value, "source"), fromRawValue<Source>, "FinderActionContext.Source");
  context.modifiers = finderModifierKeysFromJSON(json::required(value, "modifiers"));
  context.options = json::stringMap(json::required(value, "options"));
  return context;
}

}  // namespace orvane
