// The functions of libsecret and GIO that the keychain calls
// (SecretServiceKeychain.cpp), loaded on first use
// (Platform/Process/DeferredLibrary.hpp), one line each: only commands that
// reach the keychain load them and the libraries behind them. The GLib and
// GObject functions it calls are shared with the images
// (Platform/Process/DeferredGLib.cpp).
#include <gio/gio.h>
#include <libsecret/secret.h>

#include "Platform/Process/DeferredLibrary.hpp"

namespace {
namespace lib {
// Constant-initialized, so program start runs no code for them.
constexpr orvane::platform::DeferredLibrary gio{"libgio-2.0.so.0"}, secret{"libsecret-1.so.0"};
}  // namespace lib
}  // namespace

extern "C" {
// The bus, the watch on it, and cancelling a call.
GQuark (g_dbus_error_quark)() { return ORVANE_DEFERRED(lib::gio, g_dbus_error_quark)(); }
// The parentheses around the name keep a function-like macro of that name from expanding in the
// definition. G_IO_ERROR expands to a call of this function, so even comparing an error's domain
// with it comes through here.
GQuark (g_io_error_quark)() { return ORVANE_DEFERRED(lib::gio, g_io_error_quark)(); }
GCancellable* (g_cancellable_new)() { return ORVANE_DEFERRED(lib::gio, g_cancellable_new)(); }
// A pending call given this object then finishes with G_IO_ERROR_CANCELLED, which the keychain's
// statusFor turns into userCanceled.
void (g_cancellable_cancel)(GCancellable* cancellable) { ORVANE_DEFERRED(lib::gio, g_cancellable_cancel)(cancellable); }
gboolean (g_cancellable_is_cancelled)(GCancellable* cancellable) { return ORVANE_DEFERRED(lib::gio, g_cancellable_is_cancelled)(cancellable); }
// Returns at once; the callback runs from the caller's thread-default main context, so that
// context must be iterated for the result to arrive.
void (g_bus_get)(GBusType bus_type, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::gio, g_bus_get)(bus_type, cancellable, callback, user_data); }
// To be called from the callback of g_bus_get. The connection comes with a reference that the
// caller must release; null means the error is set.
GDBusConnection* (g_bus_get_finish)(GAsyncResult* res, GError** error) { return ORVANE_DEFERRED(lib::gio, g_bus_get_finish)(res, error); }
// The returned id is what g_dbus_connection_signal_unsubscribe needs, so the caller has to keep
// it.
guint (g_dbus_connection_signal_subscribe)(GDBusConnection* connection, const gchar* sender, const gchar* interface_name, const gchar* member, const gchar* object_path, const gchar* arg0, GDBusSignalFlags flags, GDBusSignalCallback callback, gpointer user_data, GDestroyNotify user_data_free_func) { return ORVANE_DEFERRED(lib::gio, g_dbus_connection_signal_subscribe)(connection, sender, interface_name, member, object_path, arg0, flags, callback, user_data, user_data_free_func); }
void (g_dbus_connection_signal_unsubscribe)(GDBusConnection* connection, guint subscription_id) { ORVANE_DEFERRED(lib::gio, g_dbus_connection_signal_unsubscribe)(connection, subscription_id); }
// A connection from g_bus_get ends the process by default when the bus closes it; passing FALSE
// lets the process outlive the bus.
void (g_dbus_connection_set_exit_on_close)(GDBusConnection* connection, gboolean exit_on_close) { ORVANE_DEFERRED(lib::gio, g_dbus_connection_set_exit_on_close)(connection, exit_on_close); }
// The keychain.
GQuark (secret_error_get_quark)() { return ORVANE_DEFERRED(lib::secret, secret_error_get_quark)(); }
// The caller owns the returned string and frees it with g_free, as the keychain's search does.
gchar* (secret_retrievable_get_label)(SecretRetrievable* self) { return ORVANE_DEFERRED(lib::secret, secret_retrievable_get_label)(self); }
// The bytes belong to the value and last no longer than it does, so find copies them into a string
// before its ValuePtr lets go.
const gchar* (secret_value_get)(SecretValue* value, gsize* length) { return ORVANE_DEFERRED(lib::secret, secret_value_get)(value, length); }
// An explicit length lets the data contain zero bytes; -1 would make it end at the first one.
SecretValue* (secret_value_new)(const gchar* secret, gssize length, const gchar* content_type) { return ORVANE_DEFERRED(lib::secret, secret_value_new)(secret, length, content_type); }
void (secret_value_unref)(gpointer value) { ORVANE_DEFERRED(lib::secret, secret_value_unref)(value); }
// Drops the shared default service proxy, so the next call that needs one connects anew.
void (secret_service_disconnect)() { ORVANE_DEFERRED(lib::secret, secret_service_disconnect)(); }
// The SECRET_ITEM cast and SECRET_IS_ITEM check macros call this for the type.
GType (secret_item_get_type)() { return ORVANE_DEFERRED(lib::secret, secret_item_get_type)(); }
// A search without the unlock flag also returns locked items, so finding an item does not mean its
// secret can be read.
gboolean (secret_item_get_locked)(SecretItem* self) { return ORVANE_DEFERRED(lib::secret, secret_item_get_locked)(self); }
void (secret_password_clearv)(const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::secret, secret_password_clearv)(schema, attributes, cancellable, callback, user_data); }
// FALSE with no error set means nothing was removed, so the error has to be looked at as well.
gboolean (secret_password_clear_finish)(GAsyncResult* result, GError** error) { return ORVANE_DEFERRED(lib::secret, secret_password_clear_finish)(result, error); }
void (secret_password_lookupv)(const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::secret, secret_password_lookupv)(schema, attributes, cancellable, callback, user_data); }
// Null is both failure and no match; the error tells them apart. A value that is returned must be
// released with secret_value_unref.
SecretValue* (secret_password_lookup_binary_finish)(GAsyncResult* result, GError** error) { return ORVANE_DEFERRED(lib::secret, secret_password_lookup_binary_finish)(result, error); }
void (secret_password_searchv)(const SecretSchema* schema, GHashTable* attributes, SecretSearchFlags flags, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::secret, secret_password_searchv)(schema, attributes, flags, cancellable, callback, user_data); }
// The caller owns the list and a reference to each element, which ObjectListFree releases
// together. An empty result is a null list, so again the error decides.
GList* (secret_password_search_finish)(GAsyncResult* result, GError** error) { return ORVANE_DEFERRED(lib::secret, secret_password_search_finish)(result, error); }
void (secret_password_storev_binary)(const SecretSchema* schema, GHashTable* attributes, const gchar* collection, const gchar* label, SecretValue* value, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::secret, secret_password_storev_binary)(schema, attributes, collection, label, value, cancellable, callback, user_data); }
// Completes secret_password_storev_binary from its callback; the outcome of the store is known
// only here.
gboolean (secret_password_store_finish)(GAsyncResult* result, GError** error) { return ORVANE_DEFERRED(lib::secret, secret_password_store_finish)(result, error); }
}
