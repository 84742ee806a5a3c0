#pragma once
// Where the archive tool is and what it is told. The tool ships next to the
// main application's executable; a test may name another one through
// "ORVANE_7ZZ_PATH", which counts only in a test run ("ORVANE_TESTING" is
// "1"), since the environment must not choose the program that receives the
// user's files and password.
//
// Every command line ends its switches with "-spd" (names are taken
// literally: the tool would otherwise expand "*" and "?" in the archive's
// name and in every item's) and "--" (a name beginning with "-" is a name).
// No password ever stands in a list: only whether one is given changes it.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archives/ArchiveJobModels.hpp"
#include "Platform/Core/FileURL.hpp"

namespace orvane {

struct SevenZipInstallation {
  platform::FileURL executableURL;
  std::string version;  // as configured, not asked from the tool
  bool operator==(const SevenZipInstallation&) const = default;
};

namespace SevenZipAdapter {

inline constexpr std::string_view bundledVersion = "26.02";
inline constexpr std::string_view executableName = "7zz";
inline constexpr std::string_view pathOverrideEnvironmentKey = "ORVANE_7ZZ_PATH";
inline constexpr std::string_view versionOverrideEnvironmentKey = "ORVANE_7ZZ_VERSION";
inline constexpr std::string_view testingEnvironmentKey = "ORVANE_TESTING";

using Environment = std::map<std::string, std::string, std::less<>>;

// The tool named by the override in a test run (with the override's version,
// else the bundled one), else the "7zz" beside `appExecutableURL` (bundled
// version). Absent when that file is not executable; a set override that
// fails is not followed by the look beside the application.
std::optional<SevenZipInstallation> detect(const Environment& environment,
                                           const std::optional<platform::FileURL>& appExecutableURL);
// Where detect() looks: the override's path in a test run, else the "7zz"
// beside `appExecutableURL`; absent without either.
std::optional<std::string> candidatePath(const Environment& environment,
                                         const std::optional<platform::FileURL>& appExecutableURL);
// The process's own environment, as detect() takes it.
Environment processEnvironment();

// The installation when the file at the URL is executable by us.
std::optional<SevenZipInstallation> installation(const platform::FileURL& executableURL, std::string version);

// l -slt -ba [-p] -spd -- archive
std::vector<std::string> inspectArguments(const std::string& archivePath, const std::optional<std::string>& password);
// l -slt [-p] -spd -- archive: a listing with the archive's own header,
// where the tool says what is wrong with an archive it could not list.
std::vector<std::string> diagnosisArguments(const std::string& archivePath, const std::optional<std::string>& password);
// x -y -aou -bso0 -bsp1 -o<staging> [-p] -spd -- archive
std::vector<std::string> extractArguments(const std::string& archivePath, const std::string& stagingPath,
                                          const std::optional<std::string>& password);
// a -y -bso0 -bsp1 -mx=1 -t7z|-tzip [-mhe=on|-mem=AES256 -p] -snl [-xrw!PATTERN] -spd -- archive items...
// `excludedPattern` (a name with "?" standing for any one character) is left
// out wherever it stands in the items.
std::vector<std::string> compressArguments(const std::string& archivePath, const std::vector<std::string>& itemPaths,
                                           ArchiveCreationFormat format, const std::optional<std::string>& password,
                                           std::string_view excludedPattern = {});

// For logs: every argument beginning with "-p" and longer than that becomes
// "-p•••" (a file named "-photo.jpg" too; only the log is affected).
std::vector<std::string> redactedArguments(const std::vector<std::string>& arguments);

}  // namespace SevenZipAdapter
}  // namespace orvane
