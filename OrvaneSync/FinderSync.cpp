/*
 * Starts the Finder extension, keeps it in step with the settings and answers the calls for menus
 * and the toolbar item. The constructor chooses the settings, finds terminals and registers a
 * handler per menu selector; make() then reads the settings, sets the watched folders and
 * subscribes to changes. A settings notification leads through the main queue to
 * handleSettingsChange(), which reads them again. A click reaches dispatchAction() through its
 * registered selector.
 */
#include "OrvaneSync/FinderSync.hpp"

#include "OrvaneActionKit/FinderActionPreferenceKey.hpp"
#include "OrvaneActionKit/FinderMonitoringPolicy.hpp"
#include "OrvaneActionKit/OrvaneBrandGlyph.hpp"
#include "OrvaneSync/FinderMenuItemCatalog_p.hpp"
#include "OrvaneSync/FinderSyncLog_p.hpp"
#include "Platform/Process/MainQueue.hpp"
#include "RequestMailbox/AppGroup.hpp"
#include "RequestMailbox/DarwinNotifier.hpp"
#include "RequestMailbox/Mailbox.hpp"

namespace orvane {

using platform::FileURL;

namespace {

constexpr std::string_view toolTip = "Orvane: search and act on this folder";
constexpr double toolbarImageSize = 18;
constexpr std::string_view english = "en";
constexpr std::string_view vietnamese = "vi";

}  // namespace

FinderSync::Environment FinderSync::Environment::standard() {
  Environment e;
  e.openSharedDefaults = []() -> std::shared_ptr<platform::SettingsSuite> { return AppGroup::openDefaultsSuite(); };
  // The fallback lives in memory only, so nothing stored in it outlasts the process.
  e.standardDefaults = [] { return std::make_shared<platform::InMemorySettingsSuite>(); };
  e.applications =
      std::make_shared<platform::LinuxApplicationLocator>(platform::LinuxApplicationLocator::fromEnvironment());
  // The controller, bundle and workspace are borrowed pointers and must outlive the object built
  // from this environment.
  e.controller = &platform::FinderSyncController::defaultController();
  e.mainBundle = &platform::Bundle::main();
  e.workspace = &platform::Workspace::standard();
  e.send = [](const IPCRequest& request) { Mailbox::send(request); };
  return e;
}

const platform::Logger& FinderSync::log() {
  static const platform::Logger logger{std::string(AppGroup::extensionBundleID), std::string(FinderSyncLog::category)};
  return logger;
}

FinderSync::FinderSync(Environment environment) : environment_(std::move(environment)) {
  // 1. The shared suite, else the process's own settings.
  sharedDefaults_ = environment_.openSharedDefaults ? environment_.openSharedDefaults() : nullptr;
  // Later code uses sharedDefaults_ without a null check, so standardDefaults must be set and
  // return a suite.
  if (!sharedDefaults_) sharedDefaults_ = environment_.standardDefaults();
  // 3. The catalogue's installed terminals, in catalogue order; a terminal
  // counts once its first identifier resolves.
  for (const auto& terminal : TerminalCatalog::known()) {
    for (const auto& identifier : terminal.allBundleIdentifiers()) {
      if (environment_.applications && environment_.applications->urlForApplication(identifier)) {
        installedTerminals_.push_back(terminal);
        // Without this, a terminal with two installed identifiers would be listed twice.
        break;
      }
    }
  }
  registerSelectors();
}

std::shared_ptr<FinderSync> FinderSync::make(Environment environment) {
  // The constructor is private, so make_shared cannot call it. Subscribing waits until a
  // shared_ptr owns the object, because the callback needs a weak pointer to it.
  std::shared_ptr<FinderSync> self(new FinderSync(std::move(environment)));
  self->sharedDefaults_->synchronize();
  self->coloredToolbarIconEnabled_ =
      self->sharedDefaults_->boolean(FinderActionPreferenceKey::coloredToolbarAndMenuBarIcon);
  self->refreshMonitoredDirectories();
  if (self->environment_.observeSettings) {
    // A strong pointer in the callback would keep the object alive, and the destructor that
    // cancels the subscription would never run.
    std::weak_ptr<FinderSync> weak = self;
    self->settingsToken_ =
        DarwinNotifier::observe(AppGroup::settingsNotification, platform::MainQueue::shared(), [weak] {
          // A separate main-queue task, so the reaction never runs inside a menu construction.
          platform::MainQueue::shared().async([weak] {
            // A task still queued when the object is destroyed finds nothing here and does
            // nothing.
            if (auto object = weak.lock()) object->handleSettingsChange();
          });
        });
  }
  return self;
}

FinderSync::~FinderSync() {
  if (settingsToken_) DarwinNotifier::cancel(*settingsToken_);
}

void FinderSync::registerSelectors() {
  for (const auto& row : FinderMenuItemCatalog::actionItems) {
    const auto action = row.action;
    // The handler holds a plain "this", so it must not run after the object is gone.
    registerSelector(std::string(row.selector),
                     [this, action](const platform::MenuItem* sender) { dispatchAction(action, sender); });
  }
}

void FinderSync::refreshMonitoredDirectories() {
  // A set, so folders listed twice, or whose paths standardize alike, are watched once.
  std::set<FileURL> folders;
  if (auto paths = sharedDefaults_->stringArray(FinderActionPreferenceKey::monitoredDirectoryPaths)) {
    for (const auto& p : *paths) {
      // A relative entry ("", ".", "Documents") would be taken from whatever
      // folder the extension happens to run in; it names no folder of the user's.
      if (!p.starts_with('/')) {
        log().info(FinderSyncLog::format(FinderSyncLog::relativeFolderIgnored, {p}));
        continue;
      }
      folders.insert(FileURL::fileURL(p, true).standardized());
    }
  }
  // A missing setting, an empty list and a list of only relative entries all end here, so the
  // controller is never given an empty set.
  if (folders.empty()) folders.insert(FinderMonitoringPolicy::systemRoot());
  // Counted before the move, after which the set's contents are unspecified.
  const auto count = folders.size();
  environment_.controller->setDirectoryURLs(std::move(folders));
  log().notice(FinderSyncLog::format(FinderSyncLog::monitoring,
                                     {std::to_string(count), std::to_string(installedTerminals_.size())}));
}

void FinderSync::handleSettingsChange() {
  sharedDefaults_->synchronize();
  const bool colored = sharedDefaults_->boolean(FinderActionPreferenceKey::coloredToolbarAndMenuBarIcon);
  if (colored != coloredToolbarIconEnabled_.load()) {
    // The two notices enclose the store, so an observer can read the old image before and the new
    // one after; an unchanged value sends neither.
    willChangeValue(toolbarImageKey);
    coloredToolbarIconEnabled_.store(colored);
    didChangeValue(toolbarImageKey);
  }
  // Runs even when the icon setting is unchanged, as the notification does not say which setting
  // changed.
  refreshMonitoredDirectories();
}

// Keys are the English texts, so "en" returns the key itself. For "vi", a missing folder or bundle
// also gives the English key, not the system's language; any other or absent setting asks the main
// bundle.
std::string FinderSync::localized(std::string_view key) const {
  const auto language = sharedDefaults_->string(FinderActionPreferenceKey::appLanguage);
  if (language && *language == english) return std::string(key);
  if (language && *language == vietnamese) {
    const auto folder = environment_.mainBundle->pathForResource(vietnamese, "lproj");
    const auto bundle = folder ? platform::Bundle::open(*folder) : std::nullopt;
    return bundle ? bundle->localizedString(key) : std::string(key);
  }
  return environment_.mainBundle->localizedString(key);
}

std::string FinderSync::toolbarItemName() const { return localized(FinderMenuItemCatalog::title::product); }

std::string FinderSync::toolbarItemToolTip() const { return localized(toolTip); }

std::shared_ptr<platform::Image> FinderSync::toolbarItemImage() const {
  if (coloredToolbarIconEnabled_.load()) return OrvaneBrandGlyph::makeColored(toolbarImageSize);
  return OrvaneBrandGlyph::make(toolbarImageSize, std::nullopt);
}

void FinderSync::requestBadgeIdentifier(const FileURL& url) { environment_.controller->setBadgeIdentifier("", url); }

std::shared_ptr<platform::Menu> FinderSync::menu(std::int64_t menuKind) {
  // Waiting on the main queue from the main thread would block the very thread that has to run the
  // task, so the menu is built directly.
  if (platform::MainQueue::isMainThread()) return buildMenu(menuKind);
  std::shared_ptr<platform::Menu> built;
  // sync() returns only after the task has run, so capturing the locals by reference is valid.
  platform::MainQueue::shared().sync([&] { built = buildMenu(menuKind); });
  return built;
}

}  // namespace orvane
