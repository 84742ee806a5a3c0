/*
 * Settles the settings suite name and the container folder, and builds the request locations and
 * the opened suite on top of them. The answer of isRunningTests chooses between the shared group
 * and names private to this process. These base values live in function-local statics, so changing
 * the environment after the first call has no effect. An absent container carries through as
 * nullopt or a null pointer.
 */
#include "RequestMailbox/AppGroup.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/Uuid.hpp"
#include "Platform/Files/FileSettingsSuite.hpp"
#include "Platform/Files/UserDirectories.hpp"
#include "Platform/System/AppGroupContainer.hpp"

extern char** environ;

namespace orvane::AppGroup {
namespace {

constexpr std::string_view wakeURLText = "orvane://wake";
constexpr std::string_view testingVariable = "ORVANE_TESTING";
constexpr std::string_view harnessVariables[] = {"XCTestConfigurationFilePath", "XCTestBundlePath",
                                                 "XCInjectBundleInto"};
// Spells out `identifier` plus ".tests.", so a change to the identifier has to be repeated here.
constexpr std::string_view testSuitePrefix = "QW7ZRN2TXB.com.kelvara.orvane.tests.";
constexpr std::string_view testContainerPrefix = "Orvane-AppTests-";
constexpr std::string_view legacyMailboxFolder = "mailbox";
constexpr std::string_view legacyMailboxFile = "request.json";
constexpr std::string_view requestsFolder = "Requests";
constexpr std::string_view processingFolder = "Processing";
constexpr std::string_view failedFolder = "Failed";

// The suite name and the container folder share this one suffix. The UUID keeps them distinct from
// those of another process that is given the same pid.
const std::string& isolationSuffix() {
  static const std::string suffix = std::to_string(getpid()) + "-" + platform::Uuid::random().uppercaseString();
  return suffix;
}

std::optional<std::string> inContainer(std::string_view relative) {
  const auto& container = containerURL();
  if (!container) return std::nullopt;
  return platform::path::appendingComponent(*container, relative);
}

}  // namespace

const std::string& wakeURL() {
  static const std::string url(wakeURLText);
  return url;
}

bool isRunningTests() {
  static const bool running = [] {
    if (!environ || !environ[0]) return false;
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* testing = std::getenv(std::string(testingVariable).c_str());
    if (testing && std::strcmp(testing, "1") == 0) return true;
    // Presence alone counts here, even with an empty value.
    for (const auto variable : harnessVariables)
      if (std::getenv(std::string(variable).c_str())) return true;
    return false;
  }();
  return running;
}

const std::string& defaultsSuiteName() {
  static const std::string name =
      isRunningTests() ? std::string(testSuitePrefix) + isolationSuffix() : std::string(identifier);
  return name;
}

const std::optional<std::string>& containerURL() {
  static const std::optional<std::string> container = []() -> std::optional<std::string> {
    if (!isRunningTests()) return platform::AppGroupContainer::standard().containerPath(identifier);
    // With an error code the call reports failure instead of throwing, and the unusable result is
    // then replaced by "/tmp".
    std::error_code error;
    std::string temporary = std::filesystem::temp_directory_path(error).string();
    if (error) temporary = "/tmp";
    std::string folder =
        platform::path::appendingComponent(temporary, std::string(testContainerPrefix) + isolationSuffix());
    // A failure to create it surfaces later, where the folder is used.
    platform::ensurePrivateDirectory(folder);
    return folder;
  }();
  return container;
}

std::optional<std::string> legacyMailboxURL() {
  return inContainer(platform::path::appendingComponent(legacyMailboxFolder, legacyMailboxFile));
}
std::optional<std::string> requestsURL() { return inContainer(requestsFolder); }
std::optional<std::string> processingURL() { return inContainer(processingFolder); }
std::optional<std::string> failedURL() { return inContainer(failedFolder); }

std::unique_ptr<platform::SettingsSuite> openDefaultsSuite() {
  const auto& container = containerURL();
  if (!container) return nullptr;
  // The suite is given the container as its folder, so an isolated run works with its own folder
  // as well as its own name.
  return std::make_unique<platform::FileSettingsSuite>(*container, defaultsSuiteName());
}

}  // namespace orvane::AppGroup
