/*
 * Supplies the test fixture and two menu readers. A test fills the members, then calls make(),
 * which hands environment() to FinderSync::make; the callbacks in it point back at the fixture, so
 * later changes to its settings and switches still take effect. select() and setSnapshot() put
 * input where the object reads it, and itemAt() and outline() turn the resulting menu into
 * something easy to compare.
 */
#pragma once
// A Finder extension object wired to replaceable parts: settings in memory,
// a controller of its own, installed applications by table, a workspace that
// records wake-ups and a mailbox that records (or refuses) requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "OrvaneSync/FinderSync.hpp"
#include "Platform/Core/Json.hpp"
#include "RemoteConnections/RemoteConnectionStore.hpp"
#include "RemoteConnections/RemoteMenuConnection.hpp"
#include "RequestMailbox/Mailbox.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace orvane::testing {

// Builds the path from the identifier without looking at the disk: "org.tabby" gives
// "/usr/share/applications/org.tabby.desktop" once it is in the set.
struct TableApplications : platform::ApplicationLocator {
  // The transparent std::less<> lets contains() take a string_view without making a string.
  std::set<std::string, std::less<>> installed;
  std::optional<std::string> urlForApplication(std::string_view id) const override {
    if (!installed.contains(id)) return std::nullopt;
    return "/usr/share/applications/" + std::string(id) + ".desktop";
  }
};

struct RecordingWorkspace : platform::Workspace {
  bool running = false;
  // Mutable because open() is const in the interface but has to append here.
  mutable std::vector<std::string> opened;
  bool isApplicationRunning(std::string_view) const override { return running; }
  bool open(std::string_view url) const override {
    opened.emplace_back(url);
    return true;
  }
};

// The environment holds plain pointers to the controller and workspace, and its callbacks capture
// this, so an object made here must not outlive the fixture. Keeping it in a local of the test
// body ensures that.
class FinderSyncTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::InMemorySettingsSuite> settings = std::make_shared<platform::InMemorySettingsSuite>();
  std::shared_ptr<platform::InMemorySettingsSuite> ownSettings = std::make_shared<platform::InMemorySettingsSuite>();
  // When false, openSharedDefaults returns null and the object has to use ownSettings.
  bool sharedSuiteAvailable = true;
  std::shared_ptr<TableApplications> applications = std::make_shared<TableApplications>();
  platform::FinderSyncController controller;
  RecordingWorkspace workspace;
  // Not owned: a test that points it at another bundle must keep that bundle alive as long as the
  // object.
  const platform::Bundle* bundle = &platform::Bundle::main();
  std::vector<IPCRequest> sent;
  bool refuseSend = false;

  // The bundle and applications pointers are copied now, so replacing them later does not reach an
  // existing object. The two switches are read on each callback and can be flipped at any time.
  FinderSync::Environment environment() {
    FinderSync::Environment e;
    e.openSharedDefaults = [this]() -> std::shared_ptr<platform::SettingsSuite> {
      if (!sharedSuiteAvailable) return nullptr;
      return settings;
    };
    e.standardDefaults = [this] { return ownSettings; };
    e.applications = applications;
    e.controller = &controller;
    e.mainBundle = bundle;
    e.workspace = &workspace;
    e.send = [this](const IPCRequest& request) {
      // Throws before the push, so sent lists accepted requests only.
      if (refuseSend) throw Mailbox::MailboxError::containerUnavailable();
      sent.push_back(request);
    };
    // Off by default, so that tests apply settings changes by explicit calls and need no running
    // queue.
    e.observeSettings = false;
    return e;
  }

  std::shared_ptr<FinderSync> make() { return FinderSync::make(environment()); }

  // Replaces both values: leaving out the target clears one set earlier.
  void select(std::vector<std::string> paths, std::optional<std::string> target = std::nullopt) {
    std::vector<platform::FileURL> urls;
    for (const auto& p : paths) urls.push_back(platform::FileURL::fileURL(p));
    controller.setSelectedItemURLs(std::move(urls));
    controller.setTargetedURL(target ? std::optional(platform::FileURL::fileURL(*target, true)) : std::nullopt);
  }

  void setSnapshot(const std::vector<RemoteMenuConnection>& connections) {
    platform::json::Json array = platform::json::Json::array();
    for (const auto& c : connections) array.push_back(c.toJSON());
    const std::string text = platform::json::encode(array);
    // Stored as the bytes of the JSON text, not as a property list value.
    settings->set(RemoteConnectionStore::menuSnapshotKey, platform::Bytes(text.begin(), text.end()));
  }
};

// The item reached by following titles from `menu` ("Orvane/Copy/Copy Path").
inline std::shared_ptr<platform::MenuItem> itemAt(const std::shared_ptr<platform::Menu>& menu, std::string_view path) {
  auto current = menu;
  std::shared_ptr<platform::MenuItem> found;
  // Each pass cuts one title off the path and goes down one level: "Orvane/Copy/Copy Path" takes
  // three. A title that contains a slash, such as "Show / Hide Hidden Files", cannot be reached
  // this way, and an empty path gives null.
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view title = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (!current) return nullptr;
    // Without this reset a missing title would return the item of the level above.
    found = nullptr;
    for (const auto& item : current->items())
      if (item->title() == title) found = item;
    if (!found) return nullptr;
    current = found->submenu();
  }
  return found;
}

// A compact picture of a menu: titles, submenus in brackets, "-" for separators.
inline std::string outline(const platform::Menu& menu) {
  std::string out;
  for (const auto& item : menu.items()) {
    if (!out.empty()) out += ", ";
    out += item->isSeparator() ? "-" : item->title();
    // A submenu without items still prints as "[]", which tells it apart from an item with no
    // submenu.
    if (item->submenu()) out += "[" + outline(*item->submenu()) + "]";
  }
  return out;
}

}  // namespace orvane::testing
