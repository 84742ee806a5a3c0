// The system keychain over the Secret Service (libsecret). One item per
// identity, stored under our schema with the two attributes "service" and
// "account", in the default collection ("login" on a usual desktop).
//
// Items are found by those two attributes alone, whatever schema name they
// carry: a keyring read back from disk while it is locked shows its items
// under the generic schema until it is unlocked, and a lookup that also asked
// for our schema's name would take such a locked item for no item at all.
//
// The Secret Service has no add-only or update-only call: storing replaces an
// item with the same attributes. Add and update therefore look first, which
// is not atomic; callers that need both already tolerate that race.
//
// Every call has a deadline. libsecret can wait for ever (when the daemon
// goes away during an unlock prompt it never completes its task), so each
// call runs libsecret's asynchronous form on a main context of its own and
// waits on that context until the call completes, the deadline passes or the
// Secret Service's owner leaves the bus; the last two cancel the call and
// answer notAvailable. A call that does not complete even once cancelled is
// left behind with everything it may still touch.
//
// libsecret keeps the Secret Service it first reached for the whole process
// and learns of a new daemon only through a main context that nobody runs
// again, so after a restart of the daemon it would go on addressing the one
// that left: such a call drops libsecret's connection and runs once more. A
// call whose item another process removed halfway (the Secret Service works
// in several steps) runs again, as does one that found nothing while another
// process was adding the item: only an item that is still locked is locked.
#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/System/Keychain.hpp"

namespace orvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* serviceAttribute = "service";
constexpr const char* accountAttribute = "account";
constexpr const char* contentType = "application/octet-stream";
constexpr const char* secretServiceName = "org.freedesktop.secrets";
// Long enough for a person to type the keyring's password at its prompt; a
// daemon that goes away ends the wait at once instead.
constexpr std::chrono::milliseconds defaultDeadline{60'000};
// How long a cancelled call is given to complete before it is left behind.
constexpr std::chrono::milliseconds cancellationGrace{1'000};

// Items are written under this schema's name; they are looked up without
// it (SECRET_SCHEMA_DONT_MATCH_NAME), by the attributes alone.
const SecretSchema* itemSchema() {
  static const SecretSchema schema = {
      "org.orvane.GenericPassword",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
       {accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ObjectListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ObjectListFree>;
using ResultPtr = std::unique_ptr<GAsyncResult, ObjectUnref>;

// Borrows the identity's strings: the table must not outlive it. libsecret
// copies the attributes when a call starts.
AttributesPtr attributes(const KeychainItemIdentity& identity) {
  AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>(serviceAttribute), const_cast<char*>(identity.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>(accountAttribute), const_cast<char*>(identity.account.c_str()));
  return table;
}

// ---- one call, bounded in time -------------------------------------------

// What one call needs while it runs. It lives on the heap: a call that never
// completes is left behind, and its callbacks may still find it.
struct PendingCall {
  GMainContext* context = g_main_context_new();
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  GError* busError = nullptr;
  bool busAnswered = false;
  GAsyncResult* result = nullptr;
  bool serviceLeft = false;
  bool deadlinePassed = false;
  bool graceOver = false;

  ~PendingCall() {
    if (result) g_object_unref(result);
    if (busError) g_error_free(busError);
    if (bus) g_object_unref(bus);
    g_object_unref(cancellable);
    g_main_context_unref(context);
  }
};

// Calls that never completed, kept (and reachable) for the rest of the process.
void leaveBehind(std::unique_ptr<PendingCall> call) {
  static std::mutex lock;
  static std::vector<std::unique_ptr<PendingCall>> abandoned;
  std::lock_guard guard(lock);
  abandoned.push_back(std::move(call));
}

void onBus(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  call->bus = g_bus_get_finish(result, &call->busError);
  call->busAnswered = true;
  // GIO ends the process with SIGTERM when the session bus closes; here a
  // bus that goes away only makes the keychain unavailable.
  if (call->bus) g_dbus_connection_set_exit_on_close(call->bus, FALSE);
}

void onCompleted(GObject*, GAsyncResult* result, gpointer data) {
  static_cast<PendingCall*>(data)->result = static_cast<GAsyncResult*>(g_object_ref(result));
}

// NameOwnerChanged of the Secret Service's name: (name, old owner, new owner).
void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                    gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  GVariant* oldOwner = g_variant_get_child_value(parameters, 1);
  const bool hadOwner = *g_variant_get_string(oldOwner, nullptr) != '\0';
  g_variant_unref(oldOwner);
  // A daemon being started for the call only gains the name.
  if (!hadOwner) return;
  call->serviceLeft = true;
  g_cancellable_cancel(call->cancellable);
}

gboolean onDeadline(gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  call->deadlinePassed = true;
  g_cancellable_cancel(call->cancellable);
  return G_SOURCE_REMOVE;
}

gboolean onGraceOver(gpointer data) {
  static_cast<PendingCall*>(data)->graceOver = true;
  return G_SOURCE_REMOVE;
}

GSource* attachTimer(GMainContext* context, std::chrono::milliseconds after, GSourceFunc function, PendingCall* call) {
  GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, after.count())));
  g_source_set_callback(timer, function, call, nullptr);
  g_source_attach(timer, context);
  return timer;
}

void destroyTimer(GSource* timer) {
  if (!timer) return;
  g_source_destroy(timer);
  g_source_unref(timer);
}

KeychainStatus statusFor(const GError& error);

// How a bounded call ended; a completed one carries its result for the
// call's own finish function.
struct Ending {
  KeychainStatus failure = keychainStatus::success;  // success: completed
  ResultPtr result;
  bool givenUp = false;  // cancelled for its deadline or a daemon gone

  // What the error its finish function reported means: a call given up and
  // then completed as cancelled was not dismissed by a person.
  KeychainStatus statusFor(const GError& error) const {
    if (givenUp && error.domain == G_IO_ERROR && error.code == G_IO_ERROR_CANCELLED) return keychainStatus::notAvailable;
    return platform::statusFor(error);
  }
};

// Runs `start(cancellable, callback, data)`, one asynchronous libsecret
// call, until it completes or fails by `deadline`.
template <class Start>
Ending runBounded(Clock::time_point deadline, Start&& start) {
  auto call = std::make_unique<PendingCall>();
  g_main_context_push_thread_default(call->context);
  const auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
  GSource* deadlineTimer = attachTimer(call->context, left(), onDeadline, call.get());
  GSource* graceTimer = nullptr;
  guint subscription = 0;
  // Iterates the call's context until `done`; once the call is cancelled
  // (deadline, owner gone), only for the grace period more.
  const auto waitUntil = [&](auto done) {
    while (!done() && !call->graceOver) {
      if (g_cancellable_is_cancelled(call->cancellable) && !graceTimer)
        graceTimer = attachTimer(call->context, cancellationGrace, onGraceOver, call.get());
      g_main_context_iteration(call->context, TRUE);
    }
    return done();
  };

  // The session bus first, to watch the Secret Service's owner on it.
  g_bus_get(G_BUS_TYPE_SESSION, call->cancellable, onBus, call.get());
  bool started = false;
  if (waitUntil([&] { return call->busAnswered; }) && call->bus) {
    subscription = g_dbus_connection_signal_subscribe(call->bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                      "NameOwnerChanged", "/org/freedesktop/DBus", secretServiceName,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged, call.get(), nullptr);
    start(call->cancellable, onCompleted, call.get());
    started = true;
    waitUntil([&] { return call->result != nullptr; });
  }

  if (subscription) g_dbus_connection_signal_unsubscribe(call->bus, subscription);
  destroyTimer(deadlineTimer);
  destroyTimer(graceTimer);
  g_main_context_pop_thread_default(call->context);

  // Still waiting for libsecret or the bus: their callbacks may come yet.
  const bool unfinished = !call->busAnswered || (started && !call->result);
  Ending ending;
  ending.givenUp = call->serviceLeft || call->deadlinePassed;
  if (call->result)
    ending.result.reset(std::exchange(call->result, nullptr));
  else if (!ending.givenUp && !started && call->busError)
    ending.failure = statusFor(*call->busError);
  else
    ending.failure = keychainStatus::notAvailable;
  if (unfinished) leaveBehind(std::move(call));
  return ending;
}

// ---- what a failure means ------------------------------------------------

// What a failed call means for the caller: a message larger than the bus or
// the daemon takes is too large, a refusal of the bus or the daemon is
// refused, failing to reach the bus or the service on it is not available;
// the daemon's own findings keep their meaning; anything else is the
// keyring's failure.
KeychainStatus statusFor(const GError& error) {
  if (error.domain == SECRET_ERROR) {
    if (error.code == SECRET_ERROR_IS_LOCKED) return keychainStatus::interactionNotAllowed;
    if (error.code == SECRET_ERROR_NO_SUCH_OBJECT) return keychainStatus::itemNotFound;
    if (error.code == SECRET_ERROR_ALREADY_EXISTS) return keychainStatus::duplicateItem;
    return keychainStatus::internalComponent;
  }
  if (error.domain == G_DBUS_ERROR) {
    switch (error.code) {
      case G_DBUS_ERROR_LIMITS_EXCEEDED: return keychainStatus::dataTooLarge;
      case G_DBUS_ERROR_ACCESS_DENIED:
      case G_DBUS_ERROR_AUTH_FAILED: return keychainStatus::authFailed;
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_FILE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID: return keychainStatus::notAvailable;
      default: return keychainStatus::internalComponent;
    }
  }
  if (error.domain == G_IO_ERROR) {
    switch (error.code) {
      // A prompt that was dismissed.
      case G_IO_ERROR_CANCELLED: return keychainStatus::userCanceled;
      case G_IO_ERROR_MESSAGE_TOO_LARGE: return keychainStatus::dataTooLarge;
      case G_IO_ERROR_PERMISSION_DENIED: return keychainStatus::authFailed;
      // Connecting to the session bus failed (no address, no socket, refused).
      default: return keychainStatus::notAvailable;
    }
  }
  return keychainStatus::internalComponent;
}

// The call went to a Secret Service that is no longer on the bus: the one
// libsecret reached first, whose daemon was replaced since.
bool addressedServiceGone(const GError& error) {
  return error.domain == G_DBUS_ERROR &&
         (error.code == G_DBUS_ERROR_SERVICE_UNKNOWN || error.code == G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

// An object the call worked on (an item found a moment before) is gone:
// another process removed it halfway through the call.
bool objectVanished(const GError& error) {
  return error.domain == G_DBUS_ERROR &&
         (error.code == G_DBUS_ERROR_UNKNOWN_METHOD || error.code == G_DBUS_ERROR_UNKNOWN_OBJECT ||
          error.code == G_DBUS_ERROR_UNKNOWN_INTERFACE);
}

// How often a call that met another process's change is run in all.
constexpr int attemptsWhenChanged = 8;

// A short pause before running again a call that met another process's
// change, random and growing with each attempt, so that processes busy with
// the same item stop meeting each other; never past the deadline.
void pauseBeforeAttempt(int attempt, Clock::time_point deadline) {
  thread_local std::minstd_rand random(std::random_device{}());
  const std::chrono::milliseconds pause(std::uniform_int_distribution<int>(0, 10 * attempt)(random));
  std::this_thread::sleep_for(std::min<Clock::duration>(pause, std::max<Clock::duration>(deadline - Clock::now(), {})));
}

// Runs one libsecret call, `start(cancellable, callback, data)`, and its
// finish function, `finish(result, error)`, by `deadline`: success, or what
// the failure means. A call that went to a Secret Service gone from the bus
// runs once more on a fresh connection; one whose item vanished halfway runs
// again, up to attemptsWhenChanged times in all.
template <class Start, class Finish>
KeychainStatus callSecretService(Clock::time_point deadline, Start&& start, Finish&& finish) {
  bool reconnected = false;
  for (int attempt = 1;; ++attempt) {
    const auto ending = runBounded(deadline, start);
    if (ending.failure != keychainStatus::success) return ending.failure;
    GError* raw = nullptr;
    finish(ending.result.get(), &raw);
    const ErrorPtr error(raw);
    if (!error) return keychainStatus::success;
    if (addressedServiceGone(*error) && !reconnected) {
      secret_service_disconnect();
      reconnected = true;
      continue;
    }
    if (objectVanished(*error) && attempt < attemptsWhenChanged) {
      pauseBeforeAttempt(attempt, deadline);
      continue;
    }
    return ending.statusFor(*error);
  }
}

// ---- the keychain ----------------------------------------------------------

class SecretServiceKeychain final : public Keychain {
 public:
  explicit SecretServiceKeychain(std::chrono::milliseconds deadline) : deadline_(deadline) {}

  KeychainStatus add(const KeychainItemIdentity& identity, std::string_view data, const KeychainNewItem& item) override {
    if (!isKeychainIdentity(identity) || !isKeychainText(item.label)) return keychainStatus::invalidParameter;
    if (data.size() > maximumItemDataSize) return keychainStatus::dataTooLarge;
    const auto by = Clock::now() + deadline_;
    const auto existing = search(identity, by);
    if (existing.status != keychainStatus::success) return existing.status;
    if (existing.found) return keychainStatus::duplicateItem;
    return store(identity, data, item.label, by);
  }

  KeychainStatus update(const KeychainItemIdentity& identity, std::string_view data) override {
    if (!isKeychainIdentity(identity)) return keychainStatus::invalidParameter;
    if (data.size() > maximumItemDataSize) return keychainStatus::dataTooLarge;
    const auto by = Clock::now() + deadline_;
    const auto existing = search(identity, by);
    if (existing.status != keychainStatus::success) return existing.status;
    if (!existing.found) return keychainStatus::itemNotFound;
    return store(identity, data, existing.label, by);
  }

  KeychainLookup find(const KeychainItemIdentity& identity) override {
    if (!isKeychainIdentity(identity)) return {keychainStatus::invalidParameter, std::nullopt};
    const auto by = Clock::now() + deadline_;
    const auto table = attributes(identity);
    for (int attempt = 1;; ++attempt) {
      ValuePtr value;
      const auto status = callSecretService(
          by,
          [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_lookupv(itemSchema(), table.get(), cancellable, done, data);
          },
          [&](GAsyncResult* result, GError** error) { value.reset(secret_password_lookup_binary_finish(result, error)); });
      if (status != keychainStatus::success) return {status, std::nullopt};
      if (!value) {
        const auto absent = absentOrLocked(identity, by);
        if (!absent && attempt < attemptsWhenChanged) {
          pauseBeforeAttempt(attempt, by);
          continue;
        }
        return {absent.value_or(keychainStatus::itemNotFound), std::nullopt};
      }
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      if (!bytes) return {keychainStatus::success, std::nullopt};
      return {keychainStatus::success, std::string(bytes, length)};
    }
  }

  KeychainStatus remove(const KeychainItemIdentity& identity) override {
    if (!isKeychainIdentity(identity)) return keychainStatus::invalidParameter;
    const auto by = Clock::now() + deadline_;
    const auto table = attributes(identity);
    for (int attempt = 1;; ++attempt) {
      bool removed = false;
      const auto status = callSecretService(
          by,
          [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_clearv(itemSchema(), table.get(), cancellable, done, data);
          },
          [&](GAsyncResult* result, GError** error) { removed = secret_password_clear_finish(result, error); });
      if (status != keychainStatus::success || removed) return status;
      const auto absent = absentOrLocked(identity, by);
      if (!absent && attempt < attemptsWhenChanged) {
        pauseBeforeAttempt(attempt, by);
        continue;
      }
      return absent.value_or(keychainStatus::itemNotFound);
    }
  }

 private:
  struct Existing {
    KeychainStatus status = keychainStatus::success;
    bool found = false;
    bool locked = false;
    std::string label;
  };

  // Whether an item with the identity exists (it is not unlocked), and the
  // first one's label and whether it is locked.
  static Existing search(const KeychainItemIdentity& identity, Clock::time_point by) {
    const auto table = attributes(identity);
    ItemListPtr items;
    const auto status = callSecretService(
        by,
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
          secret_password_searchv(itemSchema(), table.get(), SECRET_SEARCH_ALL, cancellable, done, data);
        },
        [&](GAsyncResult* result, GError** error) { items.reset(secret_password_search_finish(result, error)); });
    if (status != keychainStatus::success) return {status};
    if (!items) return {};
    Existing existing{keychainStatus::success, true};
    auto* first = static_cast<GObject*>(items->data);
    // Items of the Secret Service are SecretItems; libsecret's other
    // backend (a file inside a sandbox) has no locked items.
    existing.locked = g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(first), secret_item_get_type()) &&
                      secret_item_get_locked(reinterpret_cast<SecretItem*>(first));
    if (gchar* label = secret_retrievable_get_label(reinterpret_cast<SecretRetrievable*>(first))) {
      existing.label = label;
      g_free(label);
    }
    return existing;
  }

  // Looking up or clearing gives "nothing", without an error, both when
  // there is no item and when the item's collection is locked and could not
  // be unlocked (no prompt could be shown, or it was dismissed). Only the
  // first is item-not-found: a locked item must not read as absent, nor a
  // removal that left it in place as done. Absent when an unlocked item is
  // there now: it came, or was unlocked, after the call that found nothing,
  // which is then worth another try.
  static std::optional<KeychainStatus> absentOrLocked(const KeychainItemIdentity& identity, Clock::time_point by) {
    const auto existing = search(identity, by);
    if (existing.status != keychainStatus::success) return existing.status;
    if (!existing.found) return keychainStatus::itemNotFound;
    if (existing.locked) return keychainStatus::interactionNotAllowed;
    return std::nullopt;
  }

  static KeychainStatus store(const KeychainItemIdentity& identity, std::string_view data, const std::string& label,
                              Clock::time_point by) {
    const auto table = attributes(identity);
    const ValuePtr value(secret_value_new(data.data(), static_cast<gssize>(data.size()), contentType));
    bool stored = false;
    const auto status = callSecretService(
        by,
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
          secret_password_storev_binary(itemSchema(), table.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                        value.get(), cancellable, done, data);
        },
        [&](GAsyncResult* result, GError** error) { stored = secret_password_store_finish(result, error); });
    if (status != keychainStatus::success) return status;
    return stored ? keychainStatus::success : keychainStatus::internalComponent;
  }

  std::chrono::milliseconds deadline_;
};

}  // namespace

std::shared_ptr<Keychain> secretServiceKeychain(std::chrono::milliseconds deadline) {
  return std::make_shared<SecretServiceKeychain>(deadline);
}

std::shared_ptr<Keychain> systemKeychain() {
  static const std::shared_ptr<Keychain> keychain = secretServiceKeychain(defaultDeadline);
  return keychain;
}

}  // namespace orvane::platform
