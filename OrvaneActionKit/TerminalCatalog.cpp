/*
 * Describes the known terminals and turns a chosen one into arguments for the application opener.
 * A caller finds a row of the table in known() by action or by bundle identifier, then asks that
 * row for openArguments, passing the identifier actually installed when it is an alternate.
 * Definitions can also be written to JSON, read back, compared and hashed. Equality and hashing
 * cover the same fields with the same text functions, and must be changed together.
 */
#include "OrvaneActionKit/TerminalCatalog.hpp"

#include <algorithm>

#include "Platform/Core/Hashing.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane {

namespace json = platform::json;
namespace text = platform::text;
using LaunchStyle = TerminalDefinition::LaunchStyle;

// `id` copies the parameter before `bundleIdentifier` moves from it. That works because members
// are initialized in declaration order and `id` is declared first; declaring it after
// `bundleIdentifier` would make it copy a moved-from string.
TerminalDefinition::TerminalDefinition(std::string name, std::string bundleIdentifier,
                                       std::vector<std::string> alternateBundleIdentifiers, FinderAction action,
                                       LaunchStyle launchStyle)
    : id(bundleIdentifier),
      name(std::move(name)),
      bundleIdentifier(std::move(bundleIdentifier)),
      alternateBundleIdentifiers(std::move(alternateBundleIdentifiers)),
      action(action),
      launchStyle(launchStyle) {}

std::vector<std::string> TerminalDefinition::allBundleIdentifiers() const {
  std::vector<std::string> all{bundleIdentifier};
  all.insert(all.end(), alternateBundleIdentifiers.begin(), alternateBundleIdentifiers.end());
  return all;
}

bool TerminalDefinition::matches(std::string_view identifier) const {
  if (text::equal(bundleIdentifier, identifier)) return true;
  return std::ranges::any_of(alternateBundleIdentifiers,
                             [&](const std::string& alternate) { return text::equal(alternate, identifier); });
}

std::vector<std::string> TerminalDefinition::openArguments(
    std::string_view directory, std::optional<std::string_view> installedBundleIdentifier) const {
  const std::string ident(installedBundleIdentifier.value_or(bundleIdentifier));
  const std::string dir(directory);
  // With openDocument the folder is handed to the opener as the thing to open. The other styles
  // put it after "--args", where the opener passes the options on to the terminal itself; "-n"
  // asks for a new instance, since a terminal already running would not receive those arguments.
  switch (launchStyle) {
    case LaunchStyle::openDocument: return {"-b", ident, dir};
    case LaunchStyle::alacritty: return {"-n", "-b", ident, "--args", "--working-directory", dir};
    case LaunchStyle::kitty:
      return {"-n", "-b", ident, "--args", "--single-instance", "--instance-group", "1", "--directory", dir};
    case LaunchStyle::wezTerm: return {"-n", "-b", ident, "--args", "start", "--cwd", dir};
    case LaunchStyle::tabby: return {"-n", "-b", ident, "--args", "--directory", dir};
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above. A new
  // launch style needs its own case, or it ends here with no arguments.
  return {};
}

bool TerminalDefinition::operator==(const TerminalDefinition& other) const {
  auto sameTexts = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::ranges::equal(a, b, [](const std::string& x, const std::string& y) { return text::equal(x, y); });
  };
  return text::equal(id, other.id) && text::equal(name, other.name) &&
         text::equal(bundleIdentifier, other.bundleIdentifier) &&
         sameTexts(alternateBundleIdentifiers, other.alternateBundleIdentifiers) && action == other.action &&
         launchStyle == other.launchStyle;
}

// The enumerations are stored by name rather than by number, so the names are part of the stored
// form: renaming one changes what is written and what fromJSON accepts.
json::OrderedJson TerminalDefinition::toJSON() const {
  json::OrderedJson object = json::OrderedJson::object();
  object["id"] = id;
  object["name"] = name;
  object["bundleIdentifier"] = bundleIdentifier;
  object["alternateBundleIdentifiers"] = alternateBundleIdentifiers;
  object["action"] = std::string(rawValue(action));
  object["launchStyle"] = std::string(rawValue(launchStyle));
  return object;
}

// Starts from the private default constructor because the public one would overwrite a differing
// "id" with the bundle identifier.
TerminalDefinition TerminalDefinition::fromJSON(const json::Json& value) {
  TerminalDefinition t;
  t.id = json::string(json::required(value, "id"));
  t.name = json::string(json::required(value, "name"));
  t.bundleIdentifier = json::string(json::required(value, "bundleIdentifier"));
  t.alternateBundleIdentifiers = json::stringArray(json::required(value, "alternateBundleIdentifiers"));
  t.action = finderActionFromJSON(json::required(value, "action"));
  t.launchStyle = json::named(json::required(value, "launchStyle"), fromRawValue<LaunchStyle>,
                              "TerminalDefinition.LaunchStyle");
  return t;
}

// Built on the first call and kept until the program ends, so the pointers the two terminal()
// lookups return into it stay valid and must not be deleted.
const std::vector<TerminalDefinition>& TerminalCatalog::known() {
  // No action or identifier occurs in two rows, so a lookup has at most one answer. Adding a row
  // that repeats one would make it unreachable through that value, as the earlier row wins.
  static const std::vector<TerminalDefinition> terminals{
      {"Terminal", std::string(TerminalCatalog::appleTerminalBundleIdentifier), {}, FinderAction::openInAppleTerminal,
       LaunchStyle::openDocument},
      {"iTerm2", "com.googlecode.iterm2", {}, FinderAction::openInITerm, LaunchStyle::openDocument},
      {"Alacritty", "org.alacritty", {"io.alacritty"}, FinderAction::openInAlacritty, LaunchStyle::alacritty},
      {"kitty", "net.kovidgoyal.kitty", {}, FinderAction::openInKitty, LaunchStyle::kitty},
      {"Warp",
       "dev.warp.Warp-Stable",
       {"dev.warp", "dev.warp.Warp-Preview", "dev.warp.Warp-Nightly"},
       FinderAction::openInWarp,
       LaunchStyle::openDocument},
      {"WezTerm", "com.github.wez.wezterm", {}, FinderAction::openInWezTerm, LaunchStyle::wezTerm},
      {"Ghostty", "com.mitchellh.ghostty", {}, FinderAction::openInGhostty, LaunchStyle::openDocument},
      {"Tabby", "org.tabby", {}, FinderAction::openInTabby, LaunchStyle::tabby},
  };
  return terminals;
}

const TerminalDefinition* TerminalCatalog::terminal(FinderAction action) {
  for (const auto& t : known())
    if (t.action == action) return &t;
  return nullptr;
}

// An alternate finds its main row: "io.alacritty" returns the Alacritty definition, whose own
// bundleIdentifier is "org.alacritty". To start the installed copy, the caller must therefore pass
// the alternate to openArguments.
const TerminalDefinition* TerminalCatalog::terminal(std::string_view bundleIdentifier) {
  for (const auto& t : known())
    if (t.matches(bundleIdentifier)) return &t;
  return nullptr;
}

}  // namespace orvane

// Texts go through text::hash to match the text::equal of operator==; hashing raw bytes instead
// could give different hashes to definitions that compare equal.
std::size_t std::hash<orvane::TerminalDefinition>::operator()(const orvane::TerminalDefinition& t) const noexcept {
  namespace text = orvane::platform::text;
  std::size_t seed = 0;
  const auto combine = [&seed](std::size_t h) { orvane::platform::hashing::combine(seed, h); };
  combine(text::hash(t.id));
  combine(text::hash(t.name));
  combine(text::hash(t.bundleIdentifier));
  for (const auto& a : t.alternateBundleIdentifiers) combine(text::hash(a));
  combine(static_cast<std::size_t>(t.action));
  combine(static_cast<std::size_t>(t.launchStyle));
  return seed;
}
