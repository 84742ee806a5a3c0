/*
 * Locates the archive tool and builds the argument lists it is started with; nothing here starts a
 * process. detect() gets a path from candidatePath(), chooses the version and passes both to
 * installation(), which checks the file. The list builders depend on their arguments alone and put
 * the switches first, then the archive, then any items to pack. A password only changes which
 * switches appear, so whoever runs the list must feed the password to the tool's standard input,
 * as SevenZipEngine::runTool() does.
 */
#include "Archives/SevenZipAdapter.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Core/Path.hpp"

// POSIX leaves this declaration to the program. It must stay at global scope: inside the namespace
// it would name a different variable.
extern char** environ;

namespace orvane::SevenZipAdapter {
namespace {

constexpr std::string_view redactedPassword = "-p\u2022\u2022\u2022";
constexpr std::string_view endOfSwitches = "--";
// Names are names: no wildcard expansion of the archive or the items.
constexpr std::string_view literalNames = "-spd";

// The regular-file test matters because a folder with search permission also passes X_OK. stat()
// follows links, so a link to an executable counts.
bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The view points into the map's own string, so it is valid only while that entry lives.
std::optional<std::string_view> value(const Environment& environment, std::string_view key) {
  const auto found = environment.find(key);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

// The override, which counts only in a test run.
std::optional<std::string_view> overridePathOf(const Environment& environment) {
  // An absent key compares unequal to "1", so unset, "0" and "true" all disable the override.
  if (value(environment, testingEnvironmentKey) != "1") return std::nullopt;
  return value(environment, pathOverrideEnvironmentKey);
}

}  // namespace

std::optional<std::string> candidatePath(const Environment& environment,
                                         const std::optional<platform::FileURL>& appExecutableURL) {
  // An override that is set but empty still wins here; installation() then finds no file and
  // detect() returns nothing.
  if (const auto overridePath = overridePathOf(environment)) return std::string(*overridePath);
  if (!appExecutableURL) return std::nullopt;
  return platform::path::appendingComponent(platform::path::deletingLastComponent(appExecutableURL->path),
                                            executableName);
}

std::optional<SevenZipInstallation> detect(const Environment& environment,
                                           const std::optional<platform::FileURL>& appExecutableURL) {
  const auto candidate = candidatePath(environment, appExecutableURL);
  if (!candidate) return std::nullopt;
  // The override's version counts for the override only.
  const std::string version(overridePathOf(environment)
                                ? value(environment, versionOverrideEnvironmentKey).value_or(bundledVersion)
                                : bundledVersion);
  return installation(platform::FileURL::fileURL(*candidate, false), version);
}

Environment processEnvironment() {
  Environment environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // Splits at the first "=", so "A=b=c" gives "A" and "b=c". emplace() keeps the first of two
    // entries with the same name.
    environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

std::optional<SevenZipInstallation> installation(const platform::FileURL& executableURL, std::string version) {
  if (!isExecutableFile(executableURL.path)) return std::nullopt;
  return SevenZipInstallation{executableURL, std::move(version)};
}

std::vector<std::string> inspectArguments(const std::string& archivePath, const std::optional<std::string>& password) {
  // "-ba" drops the header, whose own "Path = " line the engine's tally would count as an entry.
  std::vector<std::string> arguments{"l", "-slt", "-ba"};
  // When reading, a bare "-p" means an empty password, so an encrypted archive fails instead of
  // prompting. With a password the switch is left out, so the tool asks and reads it from standard
  // input.
  if (!password) arguments.emplace_back("-p");
  arguments.emplace_back(literalNames);
  arguments.emplace_back(endOfSwitches);
  arguments.push_back(archivePath);
  return arguments;
}

std::vector<std::string> diagnosisArguments(const std::string& archivePath, const std::optional<std::string>& password) {
  std::vector<std::string> arguments{"l", "-slt"};
  if (!password) arguments.emplace_back("-p");
  arguments.emplace_back(literalNames);
  arguments.emplace_back(endOfSwitches);
  arguments.push_back(archivePath);
  return arguments;
}

std::vector<std::string> extractArguments(const std::string& archivePath, const std::string& stagingPath,
                                          const std::optional<std::string>& password) {
  // "-aou" renames a file whose name is already taken, so duplicate entries both survive. "-bsp1"
  // sends progress to standard output, where parseProgress() reads it. "-o" takes its folder
  // without a space.
  std::vector<std::string> arguments{"x", "-y", "-aou", "-bso0", "-bsp1", "-o" + stagingPath};
  if (!password) arguments.emplace_back("-p");
  arguments.emplace_back(literalNames);
  arguments.emplace_back(endOfSwitches);
  arguments.push_back(archivePath);
  return arguments;
}

std::vector<std::string> compressArguments(const std::string& archivePath, const std::vector<std::string>& itemPaths,
                                           ArchiveCreationFormat format, const std::optional<std::string>& password,
                                           std::string_view excludedPattern) {
  const bool sevenZip = format == ArchiveCreationFormat::sevenZip;
  std::vector<std::string> arguments{"a", "-y", "-bso0", "-bsp1", "-mx=1", sevenZip ? "-t7z" : "-tzip"};
  if (password) {
    // 7z also encrypts the names; ZIP can only encrypt the contents.
    arguments.emplace_back(sevenZip ? "-mhe=on" : "-mem=AES256");
    // When packing, a bare "-p" has the opposite effect: it makes the tool ask.
    arguments.emplace_back("-p");
  }
  // A link is packed as a link: following it would pull whatever it points
  // to (a private folder, the whole home) into an archive the user shares.
  arguments.emplace_back("-snl");
  // "w" turns wildcards on for this switch alone.
  if (!excludedPattern.empty()) arguments.push_back("-xrw!" + std::string(excludedPattern));
  arguments.emplace_back(literalNames);
  arguments.emplace_back(endOfSwitches);
  arguments.push_back(archivePath);
  arguments.insert(arguments.end(), itemPaths.begin(), itemPaths.end());
  return arguments;
}

// A bare "-p" holds no secret and stays readable; "-pabc" is masked at a fixed width that hides
// its length.
std::vector<std::string> redactedArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> redacted;
  redacted.reserve(arguments.size());
  for (const auto& argument : arguments)
    redacted.push_back(argument.size() > 2 && argument.starts_with("-p") ? std::string(redactedPassword) : argument);
  return redacted;
}

}  // namespace orvane::SevenZipAdapter
