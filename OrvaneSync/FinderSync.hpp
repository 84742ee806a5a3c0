#pragma once
// The Finder extension's principal object. The file manager creates it when
// it loads the extension and asks it for menus, the toolbar item and badges;
// every menu item the user picks becomes one request for the main
// application. The object performs no action itself.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneActionKit/FinderAction.hpp"
#include "OrvaneActionKit/FinderActionContext.hpp"
#include "OrvaneActionKit/FinderMenuConfiguration.hpp"
#include "OrvaneActionKit/TerminalCatalog.hpp"
#include "Platform/Core/FileURL.hpp"
#include "Platform/Core/Settings.hpp"
#include "Platform/HostUI/Bundle.hpp"
#include "Platform/HostUI/FinderSyncController.hpp"
#include "Platform/HostUI/FinderSyncExtension.hpp"
#include "Platform/HostUI/Menu.hpp"
#include "Platform/System/ApplicationLocator.hpp"
#include "Platform/System/Log.hpp"
#include "Platform/System/Workspace.hpp"
#include "RequestMailbox/IPCRequest.hpp"

namespace orvane {

class FinderSync final : public platform::FinderSyncExtension, public std::enable_shared_from_this<FinderSync> {
 public:
  // The class name under which the file manager knows the object.
  static constexpr std::string_view className = "OrvaneSync.FinderSync";
  static constexpr std::string_view toolbarImageKey = "toolbarItemImage";

  // What the object reaches outside itself. `standard()` gives the
  // production pieces; tests replace some.
  struct Environment {
    // The app group's shared suite; null when it cannot be opened.
    std::function<std::shared_ptr<platform::SettingsSuite>()> openSharedDefaults;
    // The process's own settings, used when the shared suite cannot be opened.
    std::function<std::shared_ptr<platform::SettingsSuite>()> standardDefaults;
    std::shared_ptr<const platform::ApplicationLocator> applications;
    platform::FinderSyncController* controller = nullptr;
    const platform::Bundle* mainBundle = nullptr;
    const platform::Workspace* workspace = nullptr;
    // Queues a request for the main application (the mailbox); throws on failure.
    std::function<void(const IPCRequest&)> send;
    // Whether to follow the settings notification.
    bool observeSettings = true;

    static Environment standard();
  };

  // Start-up: opens the settings, finds the installed terminals, reads the
  // icon setting, tells the file manager what to watch and starts following
  // the settings notification.
  static std::shared_ptr<FinderSync> make(Environment environment = Environment::standard());
  ~FinderSync() override;
  FinderSync(const FinderSync&) = delete;
  FinderSync& operator=(const FinderSync&) = delete;

  // The file manager's entry points.
  std::shared_ptr<platform::Menu> menu(std::int64_t menuKind) override;
  std::string toolbarItemName() const override;
  std::string toolbarItemToolTip() const override;
  std::shared_ptr<platform::Image> toolbarItemImage() const override;
  void requestBadgeIdentifier(const platform::FileURL& url) override;

  // The extension's text lookup, by the English text, in the language the
  // "appLanguage" setting names ("en", "vi", else the system's choice).
  std::string localized(std::string_view key) const;

  // Menu construction (main thread).
  std::shared_ptr<platform::Menu> buildMenu(std::int64_t menuKind);
  // The context of what the file manager shows now; modifier keys only when asked.
  FinderActionContext makeContext(FinderActionContext::Source source, bool includeModifiers) const;
  // A directory that is neither a locked container nor a package.
  static bool isPlainFolder(const platform::FileURL& url);
  FinderMenuConfiguration menuConfiguration() const;

  // Click handling: turns a chosen item into at most one request.
  void dispatchAction(FinderAction action, const platform::MenuItem* sender);
  void deliverRequest(const IPCRequest& request);

  // Internal steps, visible for tests.
  void refreshMonitoredDirectories();
  void handleSettingsChange();

  const std::vector<TerminalDefinition>& installedTerminals() const { return installedTerminals_; }
  bool coloredToolbarIconEnabled() const { return coloredToolbarIconEnabled_.load(); }
  const platform::SettingsSuite& sharedDefaults() const { return *sharedDefaults_; }
  std::optional<std::int32_t> settingsToken() const { return settingsToken_; }

  // The extension's log: subsystem "com.kelvara.orvane.sync", category "sync".
  static const platform::Logger& log();

 private:
  explicit FinderSync(Environment environment);
  void registerSelectors();

  void appendMenuEntries(const std::vector<FinderMenuEntry>& entries, platform::Menu& menu,
                         FinderActionContext::Source source, const FinderActionContext& context,
                         const FinderMenuConfiguration& configuration, bool inGroup);
  void appendDestinationMenus(platform::Menu& menu, FinderActionContext::Source source);
  void appendUploadMenu(platform::Menu& menu, FinderActionContext::Source source);
  std::string menuTitle(FinderAction action, const std::vector<std::string>& selection,
                        const platform::text::StringMap& options, const FinderMenuConfiguration& configuration,
                        bool inGroup) const;
  std::shared_ptr<platform::MenuItem> actionItem(std::string title, FinderAction action);
  // True when absent or not a stored Boolean.
  bool boolSetting(std::string_view key) const;

  Environment environment_;
  std::shared_ptr<platform::SettingsSuite> sharedDefaults_;
  std::vector<TerminalDefinition> installedTerminals_;
  std::optional<std::int32_t> settingsToken_;
  // Written on the main thread, read by the toolbar entry points on any thread.
  std::atomic<bool> coloredToolbarIconEnabled_{false};
};

// The symbol image of a menu item in the label colour, 16 by 16 points, not
// a template; none when the system has no symbol of that name.
std::shared_ptr<platform::Image> menuItemImage(std::string_view symbolName,
                                               std::optional<std::string> accessibilityDescription);

}  // namespace orvane
