// The graphics stack (librsvg, cairo, and pango, X11 and glib behind them)
// and the keychain's libsecret bring some thirty shared libraries, and
// loading them at start-up took longer than most commands' own work. They
// are loaded on first use instead: every function of theirs that Orvane
// calls is defined here and hands over to the library's own, looked up on
// its first call. Only commands that draw a glyph or an SVG, or reach the
// keychain, ever load them. SQLite and FreeType (with libpng and brotli
// behind it) likewise wait for the developer preview's database and font
// pages.
#include <cairo.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <librsvg/rsvg.h>
#include <sqlite3.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Platform/DeferredLibrary.hpp"

namespace {

struct Library {
  const char* soname;
};
namespace lib {
constexpr Library cairo{"libcairo.so.2"}, rsvg{"librsvg-2.so.2"}, secret{"libsecret-1.so.0"},
    glib{"libglib-2.0.so.0"}, gobject{"libgobject-2.0.so.0"}, gio{"libgio-2.0.so.0"}, sqlite{"libsqlite3.so.0"},
    freetype{"libfreetype.so.6"};
}  // namespace lib

// The library's own definition of `name` (DeferredLibrary.hpp).
void* lookUp(const Library& library, const char* name) { return orvane::platform::deferredFunction(library.soname, name); }

template <class Function>
Function deferred(const Library& library, const char* name) {
  return reinterpret_cast<Function>(lookUp(library, name));
}

}  // namespace

extern "C" {
void (cairo_arc)(cairo_t *cr, double xc, double yc, double radius, double angle1, double angle2) {
  static const auto real = deferred<decltype(&::cairo_arc)>(lib::cairo, "cairo_arc");
  real(cr, xc, yc, radius, angle1, angle2);
}
void (cairo_close_path)(cairo_t *cr) {
  static const auto real = deferred<decltype(&::cairo_close_path)>(lib::cairo, "cairo_close_path");
  real(cr);
}
cairo_t * (cairo_create)(cairo_surface_t *target) {
  static const auto real = deferred<decltype(&::cairo_create)>(lib::cairo, "cairo_create");
  return real(target);
}
void (cairo_destroy)(cairo_t *cr) {
  static const auto real = deferred<decltype(&::cairo_destroy)>(lib::cairo, "cairo_destroy");
  real(cr);
}
void (cairo_fill)(cairo_t *cr) {
  static const auto real = deferred<decltype(&::cairo_fill)>(lib::cairo, "cairo_fill");
  real(cr);
}
cairo_surface_t * (cairo_image_surface_create)(cairo_format_t format, int width, int height) {
  static const auto real = deferred<decltype(&::cairo_image_surface_create)>(lib::cairo, "cairo_image_surface_create");
  return real(format, width, height);
}
cairo_surface_t * (cairo_image_surface_create_for_data)(unsigned char *data, cairo_format_t format, int width, int height, int stride) {
  static const auto real = deferred<decltype(&::cairo_image_surface_create_for_data)>(lib::cairo, "cairo_image_surface_create_for_data");
  return real(data, format, width, height, stride);
}
unsigned char * (cairo_image_surface_get_data)(cairo_surface_t *surface) {
  static const auto real = deferred<decltype(&::cairo_image_surface_get_data)>(lib::cairo, "cairo_image_surface_get_data");
  return real(surface);
}
int (cairo_image_surface_get_stride)(cairo_surface_t *surface) {
  static const auto real = deferred<decltype(&::cairo_image_surface_get_stride)>(lib::cairo, "cairo_image_surface_get_stride");
  return real(surface);
}
void (cairo_new_path)(cairo_t *cr) {
  static const auto real = deferred<decltype(&::cairo_new_path)>(lib::cairo, "cairo_new_path");
  real(cr);
}
void (cairo_paint_with_alpha)(cairo_t *cr, double alpha) {
  static const auto real = deferred<decltype(&::cairo_paint_with_alpha)>(lib::cairo, "cairo_paint_with_alpha");
  real(cr, alpha);
}
void (cairo_pop_group_to_source)(cairo_t *cr) {
  static const auto real = deferred<decltype(&::cairo_pop_group_to_source)>(lib::cairo, "cairo_pop_group_to_source");
  real(cr);
}
void (cairo_push_group)(cairo_t *cr) {
  static const auto real = deferred<decltype(&::cairo_push_group)>(lib::cairo, "cairo_push_group");
  real(cr);
}
void (cairo_rectangle)(cairo_t *cr, double x, double y, double width, double height) {
  static const auto real = deferred<decltype(&::cairo_rectangle)>(lib::cairo, "cairo_rectangle");
  real(cr, x, y, width, height);
}
void (cairo_restore)(cairo_t *cr) {
  static const auto real = deferred<decltype(&::cairo_restore)>(lib::cairo, "cairo_restore");
  real(cr);
}
void (cairo_save)(cairo_t *cr) {
  static const auto real = deferred<decltype(&::cairo_save)>(lib::cairo, "cairo_save");
  real(cr);
}
void (cairo_scale)(cairo_t *cr, double sx, double sy) {
  static const auto real = deferred<decltype(&::cairo_scale)>(lib::cairo, "cairo_scale");
  real(cr, sx, sy);
}
void (cairo_set_line_width)(cairo_t *cr, double width) {
  static const auto real = deferred<decltype(&::cairo_set_line_width)>(lib::cairo, "cairo_set_line_width");
  real(cr, width);
}
void (cairo_set_operator)(cairo_t *cr, cairo_operator_t op) {
  static const auto real = deferred<decltype(&::cairo_set_operator)>(lib::cairo, "cairo_set_operator");
  real(cr, op);
}
void (cairo_set_source_rgba)(cairo_t *cr, double red, double green, double blue, double alpha) {
  static const auto real = deferred<decltype(&::cairo_set_source_rgba)>(lib::cairo, "cairo_set_source_rgba");
  real(cr, red, green, blue, alpha);
}
const char * (cairo_status_to_string)(cairo_status_t status) {
  static const auto real = deferred<decltype(&::cairo_status_to_string)>(lib::cairo, "cairo_status_to_string");
  return real(status);
}
void (cairo_stroke)(cairo_t *cr) {
  static const auto real = deferred<decltype(&::cairo_stroke)>(lib::cairo, "cairo_stroke");
  real(cr);
}
void (cairo_surface_destroy)(cairo_surface_t *surface) {
  static const auto real = deferred<decltype(&::cairo_surface_destroy)>(lib::cairo, "cairo_surface_destroy");
  real(surface);
}
void (cairo_surface_flush)(cairo_surface_t *surface) {
  static const auto real = deferred<decltype(&::cairo_surface_flush)>(lib::cairo, "cairo_surface_flush");
  real(surface);
}
cairo_status_t (cairo_surface_write_to_png_stream)(cairo_surface_t *surface, cairo_write_func_t write_func, void *closure) {
  static const auto real =
      deferred<decltype(&::cairo_surface_write_to_png_stream)>(lib::cairo, "cairo_surface_write_to_png_stream");
  return real(surface, write_func, closure);
}
void (cairo_translate)(cairo_t *cr, double tx, double ty) {
  static const auto real = deferred<decltype(&::cairo_translate)>(lib::cairo, "cairo_translate");
  real(cr, tx, ty);
}
GQuark (g_dbus_error_quark)(void) {
  static const auto real = deferred<decltype(&::g_dbus_error_quark)>(lib::gio, "g_dbus_error_quark");
  return real();
}
void (g_error_free)(GError *error) {
  static const auto real = deferred<decltype(&::g_error_free)>(lib::glib, "g_error_free");
  real(error);
}
void (g_free)(gpointer mem) {
  static const auto real = deferred<decltype(&::g_free)>(lib::glib, "g_free");
  real(mem);
}
gboolean (g_hash_table_insert)(GHashTable *hash_table, gpointer key, gpointer value) {
  static const auto real = deferred<decltype(&::g_hash_table_insert)>(lib::glib, "g_hash_table_insert");
  return real(hash_table, key, value);
}
GHashTable* (g_hash_table_new)(GHashFunc hash_func, GEqualFunc key_equal_func) {
  static const auto real = deferred<decltype(&::g_hash_table_new)>(lib::glib, "g_hash_table_new");
  return real(hash_func, key_equal_func);
}
void (g_hash_table_unref)(GHashTable *hash_table) {
  static const auto real = deferred<decltype(&::g_hash_table_unref)>(lib::glib, "g_hash_table_unref");
  real(hash_table);
}
GQuark (g_io_error_quark)(void) {
  static const auto real = deferred<decltype(&::g_io_error_quark)>(lib::gio, "g_io_error_quark");
  return real();
}
void (g_list_free_full)(GList *list, GDestroyNotify free_func) {
  static const auto real = deferred<decltype(&::g_list_free_full)>(lib::glib, "g_list_free_full");
  real(list, free_func);
}
void (g_object_unref)(gpointer object) {
  static const auto real = deferred<decltype(&::g_object_unref)>(lib::gobject, "g_object_unref");
  real(object);
}
gboolean (g_str_equal)(gconstpointer v1, gconstpointer v2) {
  static const auto real = deferred<decltype(&::g_str_equal)>(lib::glib, "g_str_equal");
  return real(v1, v2);
}
guint (g_str_hash)(gconstpointer v) {
  static const auto real = deferred<decltype(&::g_str_hash)>(lib::glib, "g_str_hash");
  return real(v);
}
gboolean (rsvg_handle_get_intrinsic_size_in_pixels)(RsvgHandle *handle, gdouble *out_width, gdouble *out_height) {
  static const auto real = deferred<decltype(&::rsvg_handle_get_intrinsic_size_in_pixels)>(lib::rsvg, "rsvg_handle_get_intrinsic_size_in_pixels");
  return real(handle, out_width, out_height);
}
RsvgHandle * (rsvg_handle_new_from_file)(const gchar *filename, GError **error) {
  static const auto real = deferred<decltype(&::rsvg_handle_new_from_file)>(lib::rsvg, "rsvg_handle_new_from_file");
  return real(filename, error);
}
gboolean (rsvg_handle_render_document)(RsvgHandle *handle, cairo_t *cr, const RsvgRectangle *viewport, GError **error) {
  static const auto real = deferred<decltype(&::rsvg_handle_render_document)>(lib::rsvg, "rsvg_handle_render_document");
  return real(handle, cr, viewport, error);
}
GQuark (secret_error_get_quark)(void) {
  static const auto real = deferred<decltype(&::secret_error_get_quark)>(lib::secret, "secret_error_get_quark");
  return real();
}
gchar * (secret_retrievable_get_label)(SecretRetrievable *self) {
  static const auto real = deferred<decltype(&::secret_retrievable_get_label)>(lib::secret, "secret_retrievable_get_label");
  return real(self);
}
const gchar * (secret_value_get)(SecretValue *value, gsize *length) {
  static const auto real = deferred<decltype(&::secret_value_get)>(lib::secret, "secret_value_get");
  return real(value, length);
}
SecretValue * (secret_value_new)(const gchar *secret, gssize length, const gchar *content_type) {
  static const auto real = deferred<decltype(&::secret_value_new)>(lib::secret, "secret_value_new");
  return real(secret, length, content_type);
}
void (secret_value_unref)(gpointer value) {
  static const auto real = deferred<decltype(&::secret_value_unref)>(lib::secret, "secret_value_unref");
  real(value);
}
// The keychain's calls, each run on a main context of its own with a
// deadline, and the bus watch beside them.
GMainContext *(g_main_context_new)(void) {
  static const auto real = deferred<decltype(&::g_main_context_new)>(lib::glib, "g_main_context_new");
  return real();
}
void (g_main_context_unref)(GMainContext *context) {
  static const auto real = deferred<decltype(&::g_main_context_unref)>(lib::glib, "g_main_context_unref");
  real(context);
}
void (g_main_context_push_thread_default)(GMainContext *context) {
  static const auto real = deferred<decltype(&::g_main_context_push_thread_default)>(lib::glib, "g_main_context_push_thread_default");
  real(context);
}
void (g_main_context_pop_thread_default)(GMainContext *context) {
  static const auto real = deferred<decltype(&::g_main_context_pop_thread_default)>(lib::glib, "g_main_context_pop_thread_default");
  real(context);
}
gboolean (g_main_context_iteration)(GMainContext *context, gboolean may_block) {
  static const auto real = deferred<decltype(&::g_main_context_iteration)>(lib::glib, "g_main_context_iteration");
  return real(context, may_block);
}
GSource *(g_timeout_source_new)(guint interval) {
  static const auto real = deferred<decltype(&::g_timeout_source_new)>(lib::glib, "g_timeout_source_new");
  return real(interval);
}
void (g_source_set_callback)(GSource *source, GSourceFunc func, gpointer data, GDestroyNotify notify) {
  static const auto real = deferred<decltype(&::g_source_set_callback)>(lib::glib, "g_source_set_callback");
  real(source, func, data, notify);
}
guint (g_source_attach)(GSource *source, GMainContext *context) {
  static const auto real = deferred<decltype(&::g_source_attach)>(lib::glib, "g_source_attach");
  return real(source, context);
}
void (g_source_destroy)(GSource *source) {
  static const auto real = deferred<decltype(&::g_source_destroy)>(lib::glib, "g_source_destroy");
  real(source);
}
void (g_source_unref)(GSource *source) {
  static const auto real = deferred<decltype(&::g_source_unref)>(lib::glib, "g_source_unref");
  real(source);
}
GVariant *(g_variant_get_child_value)(GVariant *value, gsize index_) {
  static const auto real = deferred<decltype(&::g_variant_get_child_value)>(lib::glib, "g_variant_get_child_value");
  return real(value, index_);
}
const gchar *(g_variant_get_string)(GVariant *value, gsize *length) {
  static const auto real = deferred<decltype(&::g_variant_get_string)>(lib::glib, "g_variant_get_string");
  return real(value, length);
}
void (g_variant_unref)(GVariant *value) {
  static const auto real = deferred<decltype(&::g_variant_unref)>(lib::glib, "g_variant_unref");
  real(value);
}
gpointer (g_object_ref)(gpointer object) {
  static const auto real = deferred<decltype(&::g_object_ref)>(lib::gobject, "g_object_ref");
  return real(object);
}
GCancellable *(g_cancellable_new)(void) {
  static const auto real = deferred<decltype(&::g_cancellable_new)>(lib::gio, "g_cancellable_new");
  return real();
}
void (g_cancellable_cancel)(GCancellable *cancellable) {
  static const auto real = deferred<decltype(&::g_cancellable_cancel)>(lib::gio, "g_cancellable_cancel");
  real(cancellable);
}
gboolean (g_cancellable_is_cancelled)(GCancellable *cancellable) {
  static const auto real = deferred<decltype(&::g_cancellable_is_cancelled)>(lib::gio, "g_cancellable_is_cancelled");
  return real(cancellable);
}
void (g_bus_get)(GBusType bus_type, GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  static const auto real = deferred<decltype(&::g_bus_get)>(lib::gio, "g_bus_get");
  real(bus_type, cancellable, callback, user_data);
}
GDBusConnection *(g_bus_get_finish)(GAsyncResult *res, GError **error) {
  static const auto real = deferred<decltype(&::g_bus_get_finish)>(lib::gio, "g_bus_get_finish");
  return real(res, error);
}
guint (g_dbus_connection_signal_subscribe)(GDBusConnection *connection, const gchar *sender, const gchar *interface_name, const gchar *member, const gchar *object_path, const gchar *arg0, GDBusSignalFlags flags, GDBusSignalCallback callback, gpointer user_data, GDestroyNotify user_data_free_func) {
  static const auto real = deferred<decltype(&::g_dbus_connection_signal_subscribe)>(lib::gio, "g_dbus_connection_signal_subscribe");
  return real(connection, sender, interface_name, member, object_path, arg0, flags, callback, user_data, user_data_free_func);
}
void (g_dbus_connection_signal_unsubscribe)(GDBusConnection *connection, guint subscription_id) {
  static const auto real = deferred<decltype(&::g_dbus_connection_signal_unsubscribe)>(lib::gio, "g_dbus_connection_signal_unsubscribe");
  real(connection, subscription_id);
}
void (g_dbus_connection_set_exit_on_close)(GDBusConnection *connection, gboolean exit_on_close) {
  static const auto real = deferred<decltype(&::g_dbus_connection_set_exit_on_close)>(lib::gio, "g_dbus_connection_set_exit_on_close");
  real(connection, exit_on_close);
}
gboolean (g_type_check_instance_is_a)(GTypeInstance *instance, GType iface_type) {
  static const auto real = deferred<decltype(&::g_type_check_instance_is_a)>(lib::gobject, "g_type_check_instance_is_a");
  return real(instance, iface_type);
}
void (secret_service_disconnect)(void) {
  static const auto real = deferred<decltype(&::secret_service_disconnect)>(lib::secret, "secret_service_disconnect");
  real();
}
GType (secret_item_get_type)(void) {
  static const auto real = deferred<decltype(&::secret_item_get_type)>(lib::secret, "secret_item_get_type");
  return real();
}
gboolean (secret_item_get_locked)(SecretItem *self) {
  static const auto real = deferred<decltype(&::secret_item_get_locked)>(lib::secret, "secret_item_get_locked");
  return real(self);
}
void (secret_password_clearv)(const SecretSchema *schema, GHashTable *attributes, GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  static const auto real = deferred<decltype(&::secret_password_clearv)>(lib::secret, "secret_password_clearv");
  real(schema, attributes, cancellable, callback, user_data);
}
gboolean (secret_password_clear_finish)(GAsyncResult *result, GError **error) {
  static const auto real = deferred<decltype(&::secret_password_clear_finish)>(lib::secret, "secret_password_clear_finish");
  return real(result, error);
}
void (secret_password_lookupv)(const SecretSchema *schema, GHashTable *attributes, GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  static const auto real = deferred<decltype(&::secret_password_lookupv)>(lib::secret, "secret_password_lookupv");
  real(schema, attributes, cancellable, callback, user_data);
}
SecretValue *(secret_password_lookup_binary_finish)(GAsyncResult *result, GError **error) {
  static const auto real = deferred<decltype(&::secret_password_lookup_binary_finish)>(lib::secret, "secret_password_lookup_binary_finish");
  return real(result, error);
}
void (secret_password_searchv)(const SecretSchema *schema, GHashTable *attributes, SecretSearchFlags flags, GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  static const auto real = deferred<decltype(&::secret_password_searchv)>(lib::secret, "secret_password_searchv");
  real(schema, attributes, flags, cancellable, callback, user_data);
}
GList *(secret_password_search_finish)(GAsyncResult *result, GError **error) {
  static const auto real = deferred<decltype(&::secret_password_search_finish)>(lib::secret, "secret_password_search_finish");
  return real(result, error);
}
void (secret_password_storev_binary)(const SecretSchema *schema, GHashTable *attributes, const gchar *collection, const gchar *label, SecretValue *value, GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  static const auto real = deferred<decltype(&::secret_password_storev_binary)>(lib::secret, "secret_password_storev_binary");
  real(schema, attributes, collection, label, value, cancellable, callback, user_data);
}
gboolean (secret_password_store_finish)(GAsyncResult *result, GError **error) {
  static const auto real = deferred<decltype(&::secret_password_store_finish)>(lib::secret, "secret_password_store_finish");
  return real(result, error);
}
int (sqlite3_open_v2)(const char *filename, sqlite3 **ppDb, int flags, const char *zVfs) {
  static const auto real = deferred<decltype(&::sqlite3_open_v2)>(lib::sqlite, "sqlite3_open_v2");
  return real(filename, ppDb, flags, zVfs);
}
int (sqlite3_close)(sqlite3 *db) {
  static const auto real = deferred<decltype(&::sqlite3_close)>(lib::sqlite, "sqlite3_close");
  return real(db);
}
// Every option Orvane sets is a switch: an int, and where to report the
// setting (or null). The options of other shapes are refused outright.
int (sqlite3_db_config)(sqlite3 *db, int op, ...) {
  static const auto real = deferred<decltype(&::sqlite3_db_config)>(lib::sqlite, "sqlite3_db_config");
  if (op == SQLITE_DBCONFIG_MAINDBNAME || op == SQLITE_DBCONFIG_LOOKASIDE) {
    std::fprintf(stderr, "orvane: sqlite3_db_config option %d is not a switch\n", op);
    std::abort();
  }
  std::va_list arguments;
  va_start(arguments, op);
  const int value = va_arg(arguments, int);
  int* const setting = va_arg(arguments, int*);
  va_end(arguments);
  return real(db, op, value, setting);
}
int (sqlite3_limit)(sqlite3 *db, int id, int newVal) {
  static const auto real = deferred<decltype(&::sqlite3_limit)>(lib::sqlite, "sqlite3_limit");
  return real(db, id, newVal);
}
int (sqlite3_exec)(sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **), void *argument, char **errmsg) {
  static const auto real = deferred<decltype(&::sqlite3_exec)>(lib::sqlite, "sqlite3_exec");
  return real(db, sql, callback, argument, errmsg);
}
void (sqlite3_progress_handler)(sqlite3 *db, int instructions, int (*handler)(void *), void *argument) {
  static const auto real = deferred<decltype(&::sqlite3_progress_handler)>(lib::sqlite, "sqlite3_progress_handler");
  real(db, instructions, handler, argument);
}
int (sqlite3_prepare_v2)(sqlite3 *db, const char *zSql, int nByte, sqlite3_stmt **ppStmt, const char **pzTail) {
  static const auto real = deferred<decltype(&::sqlite3_prepare_v2)>(lib::sqlite, "sqlite3_prepare_v2");
  return real(db, zSql, nByte, ppStmt, pzTail);
}
int (sqlite3_step)(sqlite3_stmt *statement) {
  static const auto real = deferred<decltype(&::sqlite3_step)>(lib::sqlite, "sqlite3_step");
  return real(statement);
}
int (sqlite3_column_count)(sqlite3_stmt *statement) {
  static const auto real = deferred<decltype(&::sqlite3_column_count)>(lib::sqlite, "sqlite3_column_count");
  return real(statement);
}
const unsigned char * (sqlite3_column_text)(sqlite3_stmt *statement, int column) {
  static const auto real = deferred<decltype(&::sqlite3_column_text)>(lib::sqlite, "sqlite3_column_text");
  return real(statement, column);
}
int (sqlite3_finalize)(sqlite3_stmt *statement) {
  static const auto real = deferred<decltype(&::sqlite3_finalize)>(lib::sqlite, "sqlite3_finalize");
  return real(statement);
}
int (sqlite3_blob_open)(sqlite3 *db, const char *zDb, const char *zTable, const char *zColumn, sqlite3_int64 iRow, int flags, sqlite3_blob **ppBlob) {
  static const auto real = deferred<decltype(&::sqlite3_blob_open)>(lib::sqlite, "sqlite3_blob_open");
  return real(db, zDb, zTable, zColumn, iRow, flags, ppBlob);
}
int (sqlite3_blob_bytes)(sqlite3_blob *blob) {
  static const auto real = deferred<decltype(&::sqlite3_blob_bytes)>(lib::sqlite, "sqlite3_blob_bytes");
  return real(blob);
}
int (sqlite3_blob_read)(sqlite3_blob *blob, void *buffer, int bytes, int offset) {
  static const auto real = deferred<decltype(&::sqlite3_blob_read)>(lib::sqlite, "sqlite3_blob_read");
  return real(blob, buffer, bytes, offset);
}
int (sqlite3_blob_close)(sqlite3_blob *blob) {
  static const auto real = deferred<decltype(&::sqlite3_blob_close)>(lib::sqlite, "sqlite3_blob_close");
  return real(blob);
}
sqlite3_vfs * (sqlite3_vfs_find)(const char *zVfsName) {
  static const auto real = deferred<decltype(&::sqlite3_vfs_find)>(lib::sqlite, "sqlite3_vfs_find");
  return real(zVfsName);
}
int (sqlite3_vfs_register)(sqlite3_vfs *vfs, int makeDefault) {
  static const auto real = deferred<decltype(&::sqlite3_vfs_register)>(lib::sqlite, "sqlite3_vfs_register");
  return real(vfs, makeDefault);
}
FT_Error (FT_Init_FreeType)(FT_Library *alibrary) {
  static const auto real = deferred<decltype(&::FT_Init_FreeType)>(lib::freetype, "FT_Init_FreeType");
  return real(alibrary);
}
FT_Error (FT_Done_FreeType)(FT_Library library) {
  static const auto real = deferred<decltype(&::FT_Done_FreeType)>(lib::freetype, "FT_Done_FreeType");
  return real(library);
}
FT_Error (FT_Open_Face)(FT_Library library, const FT_Open_Args *args, FT_Long face_index, FT_Face *aface) {
  static const auto real = deferred<decltype(&::FT_Open_Face)>(lib::freetype, "FT_Open_Face");
  return real(library, args, face_index, aface);
}
FT_Error (FT_Done_Face)(FT_Face face) {
  static const auto real = deferred<decltype(&::FT_Done_Face)>(lib::freetype, "FT_Done_Face");
  return real(face);
}
FT_UInt (FT_Get_Sfnt_Name_Count)(FT_Face face) {
  static const auto real = deferred<decltype(&::FT_Get_Sfnt_Name_Count)>(lib::freetype, "FT_Get_Sfnt_Name_Count");
  return real(face);
}
FT_Error (FT_Get_Sfnt_Name)(FT_Face face, FT_UInt idx, FT_SfntName *aname) {
  static const auto real = deferred<decltype(&::FT_Get_Sfnt_Name)>(lib::freetype, "FT_Get_Sfnt_Name");
  return real(face, idx, aname);
}
}
