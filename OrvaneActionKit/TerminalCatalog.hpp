#pragma once
// The terminal applications the Finder menu can open a folder in, and the
// arguments with which the system's application opener starts each one.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneActionKit/FinderAction.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/RawValue.hpp"

namespace orvane {

struct TerminalDefinition {
  // How the terminal is told which folder to open.
  enum class LaunchStyle : std::uint8_t { openDocument, alacritty, kitty, wezTerm, tabby };

  std::string id;  // equals bundleIdentifier when built with the constructor
  std::string name;
  std::string bundleIdentifier;
  std::vector<std::string> alternateBundleIdentifiers;
  FinderAction action = FinderAction::openInAppleTerminal;
  LaunchStyle launchStyle = LaunchStyle::openDocument;

  TerminalDefinition(std::string name, std::string bundleIdentifier, std::vector<std::string> alternateBundleIdentifiers,
                     FinderAction action, LaunchStyle launchStyle);

  // bundleIdentifier followed by the alternates, in order.
  std::vector<std::string> allBundleIdentifiers() const;
  bool matches(std::string_view bundleIdentifier) const;

  // Arguments for the application opener; `installedBundleIdentifier` is the
  // identifier the terminal was found installed under (bundleIdentifier when
  // absent). The directory is one argument, passed unchanged.
  std::vector<std::string> openArguments(std::string_view directory,
                                         std::optional<std::string_view> installedBundleIdentifier = std::nullopt) const;

  bool operator==(const TerminalDefinition& other) const;

  // Keys are written in field order ("id" first, "launchStyle" last).
  platform::json::OrderedJson toJSON() const;
  // All six keys are required, in any order; "id" is kept even when it differs.
  static TerminalDefinition fromJSON(const platform::json::Json& value);

 private:
  TerminalDefinition() = default;
};

template <>
struct RawValueTable<TerminalDefinition::LaunchStyle> {
  static constexpr std::array<std::string_view, 5> names{"openDocument", "alacritty", "kitty", "wezTerm", "tabby"};
};

namespace TerminalCatalog {

// The system's own terminal: the default when the settings name none, and
// the menu's choice when the configured one is not installed.
inline constexpr std::string_view appleTerminalBundleIdentifier = "com.apple.Terminal";

// The eight supported terminals, in menu order.
const std::vector<TerminalDefinition>& known();

// The first known terminal whose action is `action`; none for
// openInDefaultTerminal and every non-terminal action.
const TerminalDefinition* terminal(FinderAction action);
// The first known terminal that matches the identifier (case-sensitive).
const TerminalDefinition* terminal(std::string_view bundleIdentifier);

}  // namespace TerminalCatalog

}  // namespace orvane

template <>
struct std::hash<orvane::TerminalDefinition> {
  std::size_t operator()(const orvane::TerminalDefinition& t) const noexcept;
};
