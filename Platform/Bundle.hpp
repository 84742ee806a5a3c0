#pragma once
// A bundle is a folder of resources. The main bundle is the folder that holds
// the running executable (resources are installed beside it); its localized
// texts live in "<language>.lproj/<table>.strings" files in the platform's
// strings format ("key" = "value";).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

class Bundle {
 public:
  // The folder of /proc/self/exe.
  static const Bundle& main();
  // The bundle at `path`, or absent when `path` is not a folder.
  static std::optional<Bundle> open(std::string path);

  const std::string& bundlePath() const { return path_; }
  const std::string& resourcePath() const { return path_; }

  // "<resourcePath>/<name>.<type>" when a file or folder exists there.
  std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;

  // The languages of this bundle's ".lproj" folders, sorted.
  std::vector<std::string> localizations() const;
  // The first of the system's preferred languages (LANGUAGE, LC_ALL,
  // LC_MESSAGES, LANG) that the bundle has, else "en" when it has that,
  // else absent.
  std::optional<std::string> preferredLocalization() const;

  // The text for `key` in the table `table` of the preferred localization,
  // else of the bundle's own folder; `key` itself when no table has it.
  std::string localizedString(std::string_view key, std::string_view table = "Localizable") const;

  // The system's preferred languages, most preferred first ("vi", "en").
  static std::vector<std::string> preferredLanguages();

 private:
  explicit Bundle(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace orvane::platform
