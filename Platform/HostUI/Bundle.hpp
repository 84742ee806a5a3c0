#pragma once
// A bundle is a folder of resources. The main bundle is the folder that holds
// the running executable; its resources are installed in "share/orvane"
// beside that folder (PREFIX/bin/orvane reads PREFIX/share/orvane, in an
// installed tree and in a build tree alike), or else lie beside the
// executable. Localized texts live in "<language>.lproj/<table>.strings"
// files in the target system's strings format ("key" = "value";).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

class Bundle {
 public:
  // The folder of /proc/self/exe, with the first of mainResourceFolders()
  // that exists as its resource folder (the last when none does).
  static const Bundle& main();
  // Where the main bundle's resources may be, in order: "share/orvane"
  // beside the executable's folder, then the executable's folder.
  static std::vector<std::string> mainResourceFolders();
  // The bundle at `path` (its own resource folder), or absent when `path`
  // is not a folder.
  static std::optional<Bundle> open(std::string path);

  const std::string& bundlePath() const { return path_; }
  const std::string& resourcePath() const { return resourcePath_; }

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
  Bundle(std::string path, std::string resourcePath) : path_(std::move(path)), resourcePath_(std::move(resourcePath)) {}
  std::string path_;
  std::string resourcePath_;
};

}  // namespace orvane::platform
