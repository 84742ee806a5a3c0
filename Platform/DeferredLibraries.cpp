// The functions of the graphics stack and of the keychain's libraries,
// loaded on first use (DeferredLibrary.hpp), one line each.
//
// The graphics stack (librsvg, cairo, and pango, X11 and glib behind them)
// and the keychain's libsecret bring some thirty shared libraries, and
// loading them at start-up took longer than most commands' own work. Only
// commands that draw a glyph or an SVG (Image.cpp, Graphics.cpp,
// SystemSymbols.cpp), or reach the keychain (SecretServiceKeychain.cpp), ever
// load them.
#include <cairo.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <librsvg/rsvg.h>

#include "Platform/DeferredLibrary.hpp"

namespace {
namespace lib {
using orvane::platform::DeferredLibrary;
constexpr DeferredLibrary cairo{"libcairo.so.2"}, rsvg{"librsvg-2.so.2"}, secret{"libsecret-1.so.0"},
    glib{"libglib-2.0.so.0"}, gobject{"libgobject-2.0.so.0"}, gio{"libgio-2.0.so.0"};
}  // namespace lib
}  // namespace

extern "C" {
// Drawing and PNG writing.
void (cairo_arc)(cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2) { ORVANE_DEFERRED(lib::cairo, cairo_arc)(cr, xc, yc, radius, angle1, angle2); }
void (cairo_close_path)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_close_path)(cr); }
cairo_t* (cairo_create)(cairo_surface_t* target) { return ORVANE_DEFERRED(lib::cairo, cairo_create)(target); }
void (cairo_destroy)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_destroy)(cr); }
void (cairo_fill)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_fill)(cr); }
cairo_surface_t* (cairo_image_surface_create)(cairo_format_t format, int width, int height) { return ORVANE_DEFERRED(lib::cairo, cairo_image_surface_create)(format, width, height); }
cairo_surface_t* (cairo_image_surface_create_for_data)(unsigned char* data, cairo_format_t format, int width, int height, int stride) { return ORVANE_DEFERRED(lib::cairo, cairo_image_surface_create_for_data)(data, format, width, height, stride); }
unsigned char* (cairo_image_surface_get_data)(cairo_surface_t* surface) { return ORVANE_DEFERRED(lib::cairo, cairo_image_surface_get_data)(surface); }
int (cairo_image_surface_get_stride)(cairo_surface_t* surface) { return ORVANE_DEFERRED(lib::cairo, cairo_image_surface_get_stride)(surface); }
void (cairo_new_path)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_new_path)(cr); }
void (cairo_paint_with_alpha)(cairo_t* cr, double alpha) { ORVANE_DEFERRED(lib::cairo, cairo_paint_with_alpha)(cr, alpha); }
void (cairo_pop_group_to_source)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_pop_group_to_source)(cr); }
void (cairo_push_group)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_push_group)(cr); }
void (cairo_rectangle)(cairo_t* cr, double x, double y, double width, double height) { ORVANE_DEFERRED(lib::cairo, cairo_rectangle)(cr, x, y, width, height); }
void (cairo_restore)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_restore)(cr); }
void (cairo_save)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_save)(cr); }
void (cairo_scale)(cairo_t* cr, double sx, double sy) { ORVANE_DEFERRED(lib::cairo, cairo_scale)(cr, sx, sy); }
void (cairo_set_line_width)(cairo_t* cr, double width) { ORVANE_DEFERRED(lib::cairo, cairo_set_line_width)(cr, width); }
void (cairo_set_operator)(cairo_t* cr, cairo_operator_t op) { ORVANE_DEFERRED(lib::cairo, cairo_set_operator)(cr, op); }
void (cairo_set_source_rgba)(cairo_t* cr, double red, double green, double blue, double alpha) { ORVANE_DEFERRED(lib::cairo, cairo_set_source_rgba)(cr, red, green, blue, alpha); }
const char* (cairo_status_to_string)(cairo_status_t status) { return ORVANE_DEFERRED(lib::cairo, cairo_status_to_string)(status); }
void (cairo_stroke)(cairo_t* cr) { ORVANE_DEFERRED(lib::cairo, cairo_stroke)(cr); }
void (cairo_surface_destroy)(cairo_surface_t* surface) { ORVANE_DEFERRED(lib::cairo, cairo_surface_destroy)(surface); }
void (cairo_surface_flush)(cairo_surface_t* surface) { ORVANE_DEFERRED(lib::cairo, cairo_surface_flush)(surface); }
cairo_status_t (cairo_surface_write_to_png_stream)(cairo_surface_t* surface, cairo_write_func_t write_func, void* closure) { return ORVANE_DEFERRED(lib::cairo, cairo_surface_write_to_png_stream)(surface, write_func, closure); }
void (cairo_translate)(cairo_t* cr, double tx, double ty) { ORVANE_DEFERRED(lib::cairo, cairo_translate)(cr, tx, ty); }
gboolean (rsvg_handle_get_intrinsic_size_in_pixels)(RsvgHandle* handle, gdouble* out_width, gdouble* out_height) { return ORVANE_DEFERRED(lib::rsvg, rsvg_handle_get_intrinsic_size_in_pixels)(handle, out_width, out_height); }
RsvgHandle* (rsvg_handle_new_from_file)(const gchar* filename, GError** error) { return ORVANE_DEFERRED(lib::rsvg, rsvg_handle_new_from_file)(filename, error); }
gboolean (rsvg_handle_render_document)(RsvgHandle* handle, cairo_t* cr, const RsvgRectangle* viewport, GError** error) { return ORVANE_DEFERRED(lib::rsvg, rsvg_handle_render_document)(handle, cr, viewport, error); }
// Errors and objects, and the keychain's calls, each run on a main context
// of its own with a deadline, and the bus watch beside them.
void (g_error_free)(GError* error) { ORVANE_DEFERRED(lib::glib, g_error_free)(error); }
void (g_free)(gpointer mem) { ORVANE_DEFERRED(lib::glib, g_free)(mem); }
gboolean (g_hash_table_insert)(GHashTable* hash_table, gpointer key, gpointer value) { return ORVANE_DEFERRED(lib::glib, g_hash_table_insert)(hash_table, key, value); }
GHashTable* (g_hash_table_new)(GHashFunc hash_func, GEqualFunc key_equal_func) { return ORVANE_DEFERRED(lib::glib, g_hash_table_new)(hash_func, key_equal_func); }
void (g_hash_table_unref)(GHashTable* hash_table) { ORVANE_DEFERRED(lib::glib, g_hash_table_unref)(hash_table); }
void (g_list_free_full)(GList* list, GDestroyNotify free_func) { ORVANE_DEFERRED(lib::glib, g_list_free_full)(list, free_func); }
gboolean (g_str_equal)(gconstpointer v1, gconstpointer v2) { return ORVANE_DEFERRED(lib::glib, g_str_equal)(v1, v2); }
guint (g_str_hash)(gconstpointer v) { return ORVANE_DEFERRED(lib::glib, g_str_hash)(v); }
GMainContext* (g_main_context_new)() { return ORVANE_DEFERRED(lib::glib, g_main_context_new)(); }
void (g_main_context_unref)(GMainContext* context) { ORVANE_DEFERRED(lib::glib, g_main_context_unref)(context); }
void (g_main_context_push_thread_default)(GMainContext* context) { ORVANE_DEFERRED(lib::glib, g_main_context_push_thread_default)(context); }
void (g_main_context_pop_thread_default)(GMainContext* context) { ORVANE_DEFERRED(lib::glib, g_main_context_pop_thread_default)(context); }
gboolean (g_main_context_iteration)(GMainContext* context, gboolean may_block) { return ORVANE_DEFERRED(lib::glib, g_main_context_iteration)(context, may_block); }
GSource* (g_timeout_source_new)(guint interval) { return ORVANE_DEFERRED(lib::glib, g_timeout_source_new)(interval); }
void (g_source_set_callback)(GSource* source, GSourceFunc func, gpointer data, GDestroyNotify notify) { ORVANE_DEFERRED(lib::glib, g_source_set_callback)(source, func, data, notify); }
guint (g_source_attach)(GSource* source, GMainContext* context) { return ORVANE_DEFERRED(lib::glib, g_source_attach)(source, context); }
void (g_source_destroy)(GSource* source) { ORVANE_DEFERRED(lib::glib, g_source_destroy)(source); }
void (g_source_unref)(GSource* source) { ORVANE_DEFERRED(lib::glib, g_source_unref)(source); }
GVariant* (g_variant_get_child_value)(GVariant* value, gsize index_) { return ORVANE_DEFERRED(lib::glib, g_variant_get_child_value)(value, index_); }
const gchar* (g_variant_get_string)(GVariant* value, gsize* length) { return ORVANE_DEFERRED(lib::glib, g_variant_get_string)(value, length); }
void (g_variant_unref)(GVariant* value) { ORVANE_DEFERRED(lib::glib, g_variant_unref)(value); }
void (g_object_unref)(gpointer object) { ORVANE_DEFERRED(lib::gobject, g_object_unref)(object); }
gpointer (g_object_ref)(gpointer object) { return ORVANE_DEFERRED(lib::gobject, g_object_ref)(object); }
gboolean (g_type_check_instance_is_a)(GTypeInstance* instance, GType iface_type) { return ORVANE_DEFERRED(lib::gobject, g_type_check_instance_is_a)(instance, iface_type); }
GQuark (g_dbus_error_quark)() { return ORVANE_DEFERRED(lib::gio, g_dbus_error_quark)(); }
GQuark (g_io_error_quark)() { return ORVANE_DEFERRED(lib::gio, g_io_error_quark)(); }
GCancellable* (g_cancellable_new)() { return ORVANE_DEFERRED(lib::gio, g_cancellable_new)(); }
void (g_cancellable_cancel)(GCancellable* cancellable) { ORVANE_DEFERRED(lib::gio, g_cancellable_cancel)(cancellable); }
gboolean (g_cancellable_is_cancelled)(GCancellable* cancellable) { return ORVANE_DEFERRED(lib::gio, g_cancellable_is_cancelled)(cancellable); }
void (g_bus_get)(GBusType bus_type, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::gio, g_bus_get)(bus_type, cancellable, callback, user_data); }
GDBusConnection* (g_bus_get_finish)(GAsyncResult* res, GError** error) { return ORVANE_DEFERRED(lib::gio, g_bus_get_finish)(res, error); }
guint (g_dbus_connection_signal_subscribe)(GDBusConnection* connection, const gchar* sender, const gchar* interface_name, const gchar* member, const gchar* object_path, const gchar* arg0, GDBusSignalFlags flags, GDBusSignalCallback callback, gpointer user_data, GDestroyNotify user_data_free_func) { return ORVANE_DEFERRED(lib::gio, g_dbus_connection_signal_subscribe)(connection, sender, interface_name, member, object_path, arg0, flags, callback, user_data, user_data_free_func); }
void (g_dbus_connection_signal_unsubscribe)(GDBusConnection* connection, guint subscription_id) { ORVANE_DEFERRED(lib::gio, g_dbus_connection_signal_unsubscribe)(connection, subscription_id); }
void (g_dbus_connection_set_exit_on_close)(GDBusConnection* connection, gboolean exit_on_close) { ORVANE_DEFERRED(lib::gio, g_dbus_connection_set_exit_on_close)(connection, exit_on_close); }
// The keychain.
GQuark (secret_error_get_quark)() { return ORVANE_DEFERRED(lib::secret, secret_error_get_quark)(); }
gchar* (secret_retrievable_get_label)(SecretRetrievable* self) { return ORVANE_DEFERRED(lib::secret, secret_retrievable_get_label)(self); }
const gchar* (secret_value_get)(SecretValue* value, gsize* length) { return ORVANE_DEFERRED(lib::secret, secret_value_get)(value, length); }
SecretValue* (secret_value_new)(const gchar* secret, gssize length, const gchar* content_type) { return ORVANE_DEFERRED(lib::secret, secret_value_new)(secret, length, content_type); }
void (secret_value_unref)(gpointer value) { ORVANE_DEFERRED(lib::secret, secret_value_unref)(value); }
void (secret_service_disconnect)() { ORVANE_DEFERRED(lib::secret, secret_service_disconnect)(); }
GType (secret_item_get_type)() { return ORVANE_DEFERRED(lib::secret, secret_item_get_type)(); }
gboolean (secret_item_get_locked)(SecretItem* self) { return ORVANE_DEFERRED(lib::secret, secret_item_get_locked)(self); }
void (secret_password_clearv)(const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::secret, secret_password_clearv)(schema, attributes, cancellable, callback, user_data); }
gboolean (secret_password_clear_finish)(GAsyncResult* result, GError** error) { return ORVANE_DEFERRED(lib::secret, secret_password_clear_finish)(result, error); }
void (secret_password_lookupv)(const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::secret, secret_password_lookupv)(schema, attributes, cancellable, callback, user_data); }
SecretValue* (secret_password_lookup_binary_finish)(GAsyncResult* result, GError** error) { return ORVANE_DEFERRED(lib::secret, secret_password_lookup_binary_finish)(result, error); }
void (secret_password_searchv)(const SecretSchema* schema, GHashTable* attributes, SecretSearchFlags flags, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::secret, secret_password_searchv)(schema, attributes, flags, cancellable, callback, user_data); }
GList* (secret_password_search_finish)(GAsyncResult* result, GError** error) { return ORVANE_DEFERRED(lib::secret, secret_password_search_finish)(result, error); }
void (secret_password_storev_binary)(const SecretSchema* schema, GHashTable* attributes, const gchar* collection, const gchar* label, SecretValue* value, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) { ORVANE_DEFERRED(lib::secret, secret_password_storev_binary)(schema, attributes, collection, label, value, cancellable, callback, user_data); }
gboolean (secret_password_store_finish)(GAsyncResult* result, GError** error) { return ORVANE_DEFERRED(lib::secret, secret_password_store_finish)(result, error); }
}
