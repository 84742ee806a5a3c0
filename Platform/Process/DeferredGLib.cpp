// The functions of GLib and GObject that the keychain (libsecret) and the
// images (librsvg) call, defined once for both and loaded on first use
// (DeferredLibrary.hpp), one line each.
#include <glib-object.h>

#include "Platform/Process/DeferredLibrary.hpp"

namespace {
namespace lib {
// Only the names are stored here, so nothing is loaded yet. The lookup goes through the library's
// own handle, so the g_free it finds is GLib's and not the definition below, which would otherwise
// call itself without end. GObject's functions live in a library of their own, hence the second
// entry.
constexpr orvane::platform::DeferredLibrary glib{"libglib-2.0.so.0"}, gobject{"libgobject-2.0.so.0"};
}  // namespace lib
}  // namespace

extern "C" {
// Errors and objects, and the main context with a deadline that each of
// the keychain's calls runs on.
void (g_error_free)(GError* error) { ORVANE_DEFERRED(lib::glib, g_error_free)(error); }
void (g_free)(gpointer mem) { ORVANE_DEFERRED(lib::glib, g_free)(mem); }
gboolean (g_hash_table_insert)(GHashTable* hash_table, gpointer key, gpointer value) { return ORVANE_DEFERRED(lib::glib, g_hash_table_insert)(hash_table, key, value); }
// The table gets no destroy functions, so whatever is inserted stays the caller's to free and must
// stay valid until g_hash_table_unref.
GHashTable* (g_hash_table_new)(GHashFunc hash_func, GEqualFunc key_equal_func) { return ORVANE_DEFERRED(lib::glib, g_hash_table_new)(hash_func, key_equal_func); }
void (g_hash_table_unref)(GHashTable* hash_table) { ORVANE_DEFERRED(lib::glib, g_hash_table_unref)(hash_table); }
void (g_list_free_full)(GList* list, GDestroyNotify free_func) { ORVANE_DEFERRED(lib::glib, g_list_free_full)(list, free_func); }
gboolean (g_str_equal)(gconstpointer v1, gconstpointer v2) { return ORVANE_DEFERRED(lib::glib, g_str_equal)(v1, v2); }
guint (g_str_hash)(gconstpointer v) { return ORVANE_DEFERRED(lib::glib, g_str_hash)(v); }
GMainContext* (g_main_context_new)() { return ORVANE_DEFERRED(lib::glib, g_main_context_new)(); }
void (g_main_context_unref)(GMainContext* context) { ORVANE_DEFERRED(lib::glib, g_main_context_unref)(context); }
// Has to come before the asynchronous calls it is meant to serve, since those pick up the thread's
// default context when they start; the matching pop must follow on the same thread.
void (g_main_context_push_thread_default)(GMainContext* context) { ORVANE_DEFERRED(lib::glib, g_main_context_push_thread_default)(context); }
void (g_main_context_pop_thread_default)(GMainContext* context) { ORVANE_DEFERRED(lib::glib, g_main_context_pop_thread_default)(context); }
gboolean (g_main_context_iteration)(GMainContext* context, gboolean may_block) { return ORVANE_DEFERRED(lib::glib, g_main_context_iteration)(context, may_block); }
// Does nothing until attached to a context; a blocking iteration of that context then wakes once
// the interval, in milliseconds, runs out.
GSource* (g_timeout_source_new)(guint interval) { return ORVANE_DEFERRED(lib::glib, g_timeout_source_new)(interval); }
void (g_source_set_callback)(GSource* source, GSourceFunc func, gpointer data, GDestroyNotify notify) { ORVANE_DEFERRED(lib::glib, g_source_set_callback)(source, func, data, notify); }
// The context takes its own reference here, so the creator still owes g_source_unref;
// g_source_destroy detaches the source but does not drop that reference.
guint (g_source_attach)(GSource* source, GMainContext* context) { return ORVANE_DEFERRED(lib::glib, g_source_attach)(source, context); }
void (g_source_destroy)(GSource* source) { ORVANE_DEFERRED(lib::glib, g_source_destroy)(source); }
void (g_source_unref)(GSource* source) { ORVANE_DEFERRED(lib::glib, g_source_unref)(source); }
GVariant* (g_variant_get_child_value)(GVariant* value, gsize index_) { return ORVANE_DEFERRED(lib::glib, g_variant_get_child_value)(value, index_); }
// The string belongs to the variant: copy it before g_variant_unref if it is needed longer, and do
// not pass it to g_free.
const gchar* (g_variant_get_string)(GVariant* value, gsize* length) { return ORVANE_DEFERRED(lib::glib, g_variant_get_string)(value, length); }
void (g_variant_unref)(GVariant* value) { ORVANE_DEFERRED(lib::glib, g_variant_unref)(value); }
void (g_object_unref)(gpointer object) { ORVANE_DEFERRED(lib::gobject, g_object_unref)(object); }
gpointer (g_object_ref)(gpointer object) { return ORVANE_DEFERRED(lib::gobject, g_object_ref)(object); }
gboolean (g_type_check_instance_is_a)(GTypeInstance* instance, GType iface_type) { return ORVANE_DEFERRED(lib::gobject, g_type_check_instance_is_a)(instance, iface_type); }
}
