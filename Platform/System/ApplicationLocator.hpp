#pragma once
// Finding an installed application by its bundle identifier. On Linux an
// application is installed when its desktop entry exists in the XDG data
// folders or its executable is on the PATH; the table of known identifiers
// covers the terminals the product can open.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

class ApplicationLocator {
 public:
  virtual ~ApplicationLocator() = default;
  // Where the application is installed (a desktop entry or an executable);
  // absent when it is not.
  virtual std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) const = 0;
};

class LinuxApplicationLocator final : public ApplicationLocator {
 public:
  // `applicationFolders`: folders holding desktop entries; `executableFolders`: the PATH.
  LinuxApplicationLocator(std::vector<std::string> applicationFolders, std::vector<std::string> executableFolders);
  // From XDG_DATA_HOME (or ~/.local/share), XDG_DATA_DIRS (or
  // /usr/local/share:/usr/share) and PATH.
  static LinuxApplicationLocator fromEnvironment();

  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) const override;

 private:
  std::vector<std::string> applicationFolders_;
  std::vector<std::string> executableFolders_;
};

}  // namespace orvane::platform
