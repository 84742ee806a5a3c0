#pragma once
// The contract between the Finder extension and the main application: the
// app group, its settings suite and container, the two named notifications
// and the wake-up URL.
//
// Automated runs get an isolated mode: when the process runs under a test
// harness, the settings suite and the container are replaced by ones of this
// process alone. Everything evaluated "once" is fixed at first use for the
// rest of the process.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "OrvaneActionKit/OrvaneProduct.hpp"
#include "Platform/Core/Settings.hpp"

namespace orvane::AppGroup {

inline constexpr std::string_view identifier = "QW7ZRN2TXB.com.kelvara.orvane";
inline constexpr std::string_view appBundleID = OrvaneProduct::bundleIdentifier;
inline constexpr std::string_view extensionBundleID = "com.kelvara.orvane.sync";
inline constexpr std::string_view urlScheme = "orvane";
// "orvane://wake", evaluated once.
const std::string& wakeURL();
// Posted after each queued request.
inline constexpr std::string_view mailboxNotification = "com.kelvara.orvane.mailbox";
// Posted by the main application when it changed the shared settings.
inline constexpr std::string_view settingsNotification = "com.kelvara.orvane.settings";

static_assert(identifier.ends_with(appBundleID) && extensionBundleID.starts_with(appBundleID) &&
                  mailboxNotification.starts_with(appBundleID) && settingsNotification.starts_with(appBundleID),
              "the app group, the extension and the notifications are named after the application");

// Whether the process runs under a test harness: "ORVANE_TESTING" is exactly
// "1", or one of the harness variables is present. Evaluated once.
bool isRunningTests();

// `identifier`, or in isolated mode "<identifier>.tests.<pid>-<UUID>".
// Evaluated once.
const std::string& defaultsSuiteName();

// The app group's container; in isolated mode a folder
// "Orvane-AppTests-<pid>-<UUID>" in the temporary directory, never absent.
// Evaluated once.
const std::optional<std::string>& containerURL();

// Locations in the container, absent exactly when the container is.
std::optional<std::string> legacyMailboxURL();  // "mailbox/request.json"
std::optional<std::string> requestsURL();       // "Requests"
std::optional<std::string> processingURL();     // "Processing"
std::optional<std::string> failedURL();         // "Failed"

// The settings suite `defaultsSuiteName()`, kept in the container; null when
// there is no container (callers then use the process's own settings).
std::unique_ptr<platform::SettingsSuite> openDefaultsSuite();

}  // namespace orvane::AppGroup
