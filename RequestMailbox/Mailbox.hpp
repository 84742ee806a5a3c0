#pragma once
// The request queue of the app group's container: sending announces each
// request with the mailbox notification, and draining first imports a
// request left in the older single-slot mailbox.
#include <stop_token>

#include "Platform/Core/Error.hpp"
#include "RequestMailbox/IPCRequest.hpp"
#include "RequestMailbox/RequestQueue.hpp"

namespace orvane::Mailbox {

class MailboxError : public Error {
 public:
  enum class Kind { containerUnavailable };
  static MailboxError containerUnavailable();

  Kind kind() const noexcept { return kind_; }
  bool operator==(const MailboxError& other) const { return kind_ == other.kind_; }

 private:
  MailboxError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
  Kind kind_;
};

// Queues the request in the container and posts the mailbox notification.
// Throws MailboxError, or what RequestQueue::send throws (then nothing is posted).
void send(const IPCRequest& request);

// Imports the legacy request, then drains the container's queue against the
// current time. Throws MailboxError, or what the import or the drain throws.
// `stop` gives the drain up as RequestQueue::processPending describes.
RequestQueue::DrainReport processPending(const RequestQueue::Handler& handler, std::stop_token stop = {});

}  // namespace orvane::Mailbox

template <>
struct std::hash<orvane::Mailbox::MailboxError> {
  std::size_t operator()(const orvane::Mailbox::MailboxError& error) const noexcept {
    return static_cast<std::size_t>(error.kind());
  }
};
