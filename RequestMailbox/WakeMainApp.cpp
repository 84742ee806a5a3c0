/*
 * Opens the wake URL unless the main application already runs, then logs a notice.
 */
#include "RequestMailbox/WakeMainApp.hpp"

#include "Platform/System/Log.hpp"
#include "RequestMailbox/AppGroup.hpp"

namespace orvane {
namespace {

constexpr std::string_view logCategory = "sync";
constexpr std::string_view launchingMessage = "Launching main app via URL scheme";

}  // namespace

void wakeMainApp(const platform::Workspace& workspace) {
  if (workspace.isApplicationRunning(AppGroup::appBundleID)) return;
  workspace.open(AppGroup::wakeURL());
  // Logged whatever open returns, so the notice records the attempt, not a launch.
  platform::Logger(std::string(AppGroup::extensionBundleID), std::string(logCategory)).notice(launchingMessage);
}

}  // namespace orvane
