/*
 * Hands addresses and files to the desktop as URIs: GIO launches the default handler, and the file
 * manager is asked over the session bus to show items. Paths pass the shared existence checks
 * first, which also make them absolute, as g_filename_to_uri requires.
 */
#include <gio/gio.h>

#include <filesystem>

#include "shell/opener.h"

namespace keyloom::shell {
namespace {

// Takes ownership of the error and frees it, so the caller must not use it afterwards.
std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// Empty when GLib cannot make a URI of the path.
std::string file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri != nullptr ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

Status open_with_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return Err("Failed to open " + uri + ": " + take_error(error));
  }
  return OkStatus();
}

Status reveal_items(const std::vector<std::string>& paths) {
  TRY_ASSIGN(const std::vector<std::filesystem::path> items, existing_item_paths(paths));
  if (items.empty()) return OkStatus();

  GError* error = nullptr;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& item : items) g_variant_builder_add(&uris, "s", file_uri(item).c_str());
    // Waits up to 5000 ms for the answer, blocking the calling thread. The message takes over the
    // contents of the builder, so it needs no clearing.
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (result != nullptr) {
      g_variant_unref(result);
      return OkStatus();
    }
  }
  // Holds the failure of either the connection or the call.
  g_clear_error(&error);
  // No file manager answers on the bus: open the folder that holds the first item.
  return open_with_default_handler(file_uri(items.front().parent_path()));
}

Status open_path(const std::string& path) {
  Result<std::filesystem::path> absolute = existing_item_path(path);
  TRY(absolute);
  return open_with_default_handler(file_uri(*absolute));
}

}  // namespace keyloom::shell
