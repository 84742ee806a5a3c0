#include "RequestMailbox/Mailbox.hpp"

#include <cerrno>
#include <new>

#include "Platform/Files/FileOperations.hpp"
#include "RequestMailbox/AppGroup.hpp"
#include "RequestMailbox/DarwinNotifier.hpp"

namespace orvane::Mailbox {
namespace {

using platform::FileError;
using platform::FileOperations;

const std::string& requireContainer() {
  const auto& container = AppGroup::containerURL();
  if (!container) throw MailboxError::containerUnavailable();
  return *container;
}

void removeIgnoringFailure(const std::string& path) {
  try {
    FileOperations::standard().removeItem(path);
  } catch (const FileError&) {
  }
}

// Moves a request left in the single-slot mailbox into the queue. The file
// goes once the request is safely queued (or was already), or when it is
// stale or unreadable; a failed send keeps it for the next drain.
void importLegacyRequest(const RequestQueue& queue) {
  const auto legacy = AppGroup::legacyMailboxURL();
  const auto& files = FileOperations::standard();
  if (!legacy || !files.itemExists(*legacy)) return;

  std::optional<IPCRequest> request;
  try {
    request = IPCRequest::decode(files.readRegularFile(*legacy, RequestQueue::maximumRequestSize));
  } catch (const FileError&) {
  } catch (const platform::json::DecodingError&) {
  } catch (const std::bad_alloc&) {
  }
  if (!request) {
    removeIgnoringFailure(*legacy);
    return;
  }
  if (request->isFresh()) {
    try {
      queue.send(*request);
    } catch (const FileError& error) {
      // The same request already under its final name: imported before.
      const bool alreadyQueued = error.kind() == FileError::Kind::systemCall && error.code() == EEXIST;
      if (!alreadyQueued) throw;
    }
  }
  removeIgnoringFailure(*legacy);
}

}  // namespace

MailboxError MailboxError::containerUnavailable() {
  return MailboxError(Kind::containerUnavailable, "the app group container is unavailable");
}

void send(const IPCRequest& request) {
  RequestQueue(requireContainer()).send(request);
  DarwinNotifier::post(AppGroup::mailboxNotification);
}

RequestQueue::DrainReport processPending(const RequestQueue::Handler& handler, std::stop_token stop) {
  const RequestQueue queue(requireContainer());
  importLegacyRequest(queue);
  return queue.processPending(platform::Date::now(), handler, stop);
}

}  // namespace orvane::Mailbox
