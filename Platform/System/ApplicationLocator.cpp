/*
 * Translates a bundle identifier through a fixed table into candidate file names, then probes
 * folders on disk for them. The folder lists are fixed when a locator is built, while the files
 * are probed again on each call, so an existing locator notices a new installation but not a
 * changed PATH. Desktop entries are tried in all their folders before an executable is considered.
 * Either way the result is a plain file path.
 */
#include "Platform/System/ApplicationLocator.hpp"

#include <array>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Core/Path.hpp"
#include "Platform/Files/UserDirectories.hpp"

namespace orvane::platform {
namespace {

struct KnownApplication {
  std::string_view bundleIdentifier;
  std::array<std::string_view, 2> desktopEntries;  // unused slots are empty
  std::array<std::string_view, 2> executables;
};

// Linux builds of the terminals, by the bundle identifiers of their macOS builds.
constexpr KnownApplication knownApplications[] = {
    {"org.alacritty", {"Alacritty.desktop", "alacritty.desktop"}, {"alacritty"}},
    {"io.alacritty", {"Alacritty.desktop", "alacritty.desktop"}, {"alacritty"}},
    {"net.kovidgoyal.kitty", {"kitty.desktop"}, {"kitty"}},
    {"com.github.wez.wezterm", {"org.wezfurlong.wezterm.desktop", "wezterm.desktop"}, {"wezterm"}},
    {"com.mitchellh.ghostty", {"com.mitchellh.ghostty.desktop", "ghostty.desktop"}, {"ghostty"}},
    {"org.tabby", {"tabby.desktop"}, {"tabby"}},
    {"dev.warp.Warp-Stable", {"dev.warp.Warp.desktop", "warp-terminal.desktop"}, {"warp-terminal"}},
    {"dev.warp", {"dev.warp.Warp.desktop", "warp-terminal.desktop"}, {"warp-terminal"}},
    {"dev.warp.Warp-Preview", {"dev.warp.WarpPreview.desktop"}, {"warp-terminal-preview"}},
};

// Drops empty parts, so "/usr/bin::/bin" gives two folders and an empty PATH part is not taken as
// the current directory. Null gives an empty list.
std::vector<std::string> splitList(const char* value) {
  std::vector<std::string> parts;
  if (!value) return parts;
  std::string_view rest(value);
  while (true) {
    const auto colon = rest.find(':');
    // For the last part colon is npos, and substr then takes the whole remainder.
    const auto part = rest.substr(0, colon);
    if (!part.empty()) parts.emplace_back(part);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return parts;
}

// stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

LinuxApplicationLocator::LinuxApplicationLocator(std::vector<std::string> applicationFolders,
                                                 std::vector<std::string> executableFolders)
    : applicationFolders_(std::move(applicationFolders)), executableFolders_(std::move(executableFolders)) {}

LinuxApplicationLocator LinuxApplicationLocator::fromEnvironment() {
  std::vector<std::string> applicationFolders;
  for (const auto& d : dataDirectories()) applicationFolders.push_back(path::appendingComponent(d, "applications"));
  return LinuxApplicationLocator(std::move(applicationFolders), splitList(std::getenv("PATH")));
}

std::optional<std::string> LinuxApplicationLocator::urlForApplication(std::string_view bundleIdentifier) const {
  for (const auto& app : knownApplications) {
    if (app.bundleIdentifier != bundleIdentifier) continue;
    // Folder order outranks name order: both names are tried in the first folder before the second
    // folder is looked at.
    for (const auto& folder : applicationFolders_)
      for (const auto entry : app.desktopEntries)
        if (!entry.empty())
          if (auto p = path::appendingComponent(folder, entry); isRegularFile(p)) return p;
    // The regular-file test is needed beside X_OK, which a searchable directory would pass too.
    for (const auto& folder : executableFolders_)
      for (const auto executable : app.executables)
        if (!executable.empty())
          if (auto p = path::appendingComponent(folder, executable); isRegularFile(p) && ::access(p.c_str(), X_OK) == 0)
            return p;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace orvane::platform
