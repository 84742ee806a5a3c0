// A chosen menu item becomes exactly one request for the main application,
// or nothing when the action needs a selection and there is none.
#include <algorithm>

#include "OrvaneSync/FinderMenuItemCatalog_p.hpp"
#include "OrvaneSync/FinderSync.hpp"
#include "OrvaneSync/FinderSyncLog_p.hpp"
#include "Platform/Core/Date.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/Uuid.hpp"
#include "RemoteConnections/RemoteConnectionStore.hpp"
#include "RemoteConnections/RemoteMenuSelectionResolver.hpp"
#include "RemoteConnections/RemoteMenuTag.hpp"
#include "RequestMailbox/WakeMainApp.hpp"

namespace orvane {

using Source = FinderActionContext::Source;

namespace {

namespace option = FinderMenuItemCatalog::itemKey;

// Stands in the log line for an identifier or menu title that is absent.
constexpr std::string_view nil = "nil";

// Actions that are not listed fall to the default and are sent even when nothing is selected, so a
// new action that works on selected items has to be added here.
bool needsSelection(FinderAction action) {
  using enum FinderAction;
  switch (action) {
    case batchRename:
    case addToFileShelf:
    case compressImages:
    case convertImagesToJPEG:
    case convertImagesToHEIC:
    case convertImagesToWebP:
    case openWatermarkStudio:
    case convertCompressVideo:
    case compressWithKeka:
    case extractHere:
    case extractToPreset:
    case extractToCustom:
    case mergeDriveZIPs:
    case uploadToRemote:
    case chooseRemoteDestination:
    case secureLockItems:
    case openSecureItems: return true;
    default: return false;
  }
}

// A row carries its source in one of two shapes: a bare name, or a map holding the name under the
// source key when the row also carries a folder or IDs. No sender, a missing key or a name that
// matches no source gives unknown, and makeContext still asks for the selection then.
Source sourceOf(const platform::MenuItem* sender) {
  if (!sender) return Source::unknown;
  const auto& represented = sender->representedObject();
  if (const auto* name = std::get_if<std::string>(&represented))
    return fromRawValue<Source>(*name).value_or(Source::unknown);
  if (const auto* map = std::get_if<platform::text::StringMap>(&represented)) {
    const auto it = map->find(option::source);
    return it == map->end() ? Source::unknown : fromRawValue<Source>(it->second).value_or(Source::unknown);
  }
  return Source::unknown;
}

void setOption(FinderActionContext& context, std::string_view key, std::string value) {
  context.options.insert_or_assign(std::string(key), std::move(value));
}

}  // namespace

void FinderSync::dispatchAction(FinderAction action, const platform::MenuItem* sender) {
  // Built anew at the click instead of being kept from the menu, so the selection, the target and
  // the held modifier keys are those of this moment.
  FinderActionContext context = makeContext(sourceOf(sender), true);

  if (sender) {
    if (const auto* map = std::get_if<platform::text::StringMap>(&sender->representedObject())) {
      // Of the row's map only these three keys travel on. The source is left out because it has
      // already become context.source.
      for (const auto key : {option::destinationPath, option::connectionID, option::destinationID})
        if (const auto it = map->find(key); it != map->end()) setOption(context, key, it->second);
    }
  }

  if (action == FinderAction::uploadToRemote || action == FinderAction::chooseRemoteDestination) {
    // Positions may have moved since the menu was built: every step resolves
    // against the snapshot as it is now.
    auto hasConnection = [&context] { return context.options.contains(option::connectionID); };
    if (sender) {
      if (const auto found =
              RemoteMenuTag::resolve(sender->tag(), RemoteConnectionStore::loadMenuSnapshot(*sharedDefaults_))) {
        setOption(context, option::connectionID, found->connectionID.lowercaseString());
        if (found->destinationID) setOption(context, option::destinationID, *found->destinationID);
      }
    }
    if (action == FinderAction::uploadToRemote) {
      // Runs only while no connection ID is stored. The identifier ends in a zero-based
      // destination index, so one ending in ".1" finds the second destination of its connection;
      // an index past the last one finds nothing, and the upload goes out without a connection ID.
      if (!hasConnection() && sender && sender->identifier()) {
        if (const auto found = RemoteMenuSelectionResolver::destination(
                *sender->identifier(), RemoteConnectionStore::loadMenuSnapshot(*sharedDefaults_))) {
          setOption(context, option::connectionID, found->connectionID.lowercaseString());
          setOption(context, option::destinationID, found->destinationID);
        }
      }
    } else {
      if (!hasConnection() && sender && sender->identifier()) {
        // The ID is read out of the identifier itself, without a snapshot, so this step does not
        // tell whether the connection still exists.
        if (const auto id = RemoteMenuSelectionResolver::chooseConnectionID(*sender->identifier()))
          setOption(context, option::connectionID, id->lowercaseString());
      }
      const auto menu = sender ? sender->menu() : nullptr;
      // The last resort: a choose row sits in a submenu titled with its connection's name, so that
      // title can stand in for the ID.
      if (!hasConnection() && menu) {
        const auto snapshot = RemoteConnectionStore::loadMenuSnapshot(*sharedDefaults_);
        // Points into the local snapshot and is valid only as long as that list is.
        const RemoteMenuConnection* match = nullptr;
        int matches = 0;
        for (const auto& connection : snapshot) {
          if (platform::text::equal(connection.name, menu->title())) {
            match = &connection;
            ++matches;
          }
        }
        // Names need not be unique. Two connections called "Backup" give a count of 2, and then no
        // ID is stored, since either could be the one clicked.
        if (matches == 1) setOption(context, option::connectionID, match->connectionID.lowercaseString());
      }
      // An unidentified choose row is logged, yet the request still goes on without the ID.
      if (!hasConnection()) {
        const std::string identifier = sender && sender->identifier() ? *sender->identifier() : std::string(nil);
        const std::string menuTitle = menu ? menu->title() : std::string(nil);
        log().error(FinderSyncLog::format(FinderSyncLog::chooseUnidentified, {identifier, menuTitle}));
      }
    }
  }

  // Comes after the lookup, so a choose row may be logged as unidentified and then dropped for
  // want of a selection.
  if (needsSelection(action) && context.selection.empty()) return;

  deliverRequest(IPCRequest(platform::Uuid::random(), platform::Date::now(), action, std::move(context)));
}

// The request is handed over before the main application is woken, so that it is there to be
// found. If sending throws, the error is logged and neither the "Sent" line nor the wake-up
// follows.
void FinderSync::deliverRequest(const IPCRequest& request) {
  try {
    environment_.send(request);
  } catch (const std::exception& error) {
    log().error(FinderSyncLog::format(FinderSyncLog::sendFailed, {error.what()}));
    return;
  }
  log().notice(FinderSyncLog::format(FinderSyncLog::sent, {rawValue(request.action())}));
  wakeMainApp(*environment_.workspace);
}

}  // namespace orvane
