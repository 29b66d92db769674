#include "shell/single_instance-linux.h"

#include <gtk/gtk.h>

namespace keyloom::shell {
namespace {

// For the life of the process, as the windows it brings to the front.
GtkApplication* application = nullptr;
std::function<void()>* presenter = nullptr;

void on_activate(GApplication*, gpointer) {
  if (presenter != nullptr && *presenter) (*presenter)();
}

}  // namespace

Instance claim_instance(const std::string& identifier, std::function<void()> present) {
  if (application != nullptr) return Instance::kFirst;
  application = gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  presenter = new std::function<void()>(std::move(present));
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
  // Fails only with a bus that refuses the name; GLib goes on as the only
  // instance when there is no bus at all.
  if (!g_application_register(G_APPLICATION(application), nullptr, nullptr)) {
    return Instance::kFirst;
  }
  if (!g_application_get_is_remote(G_APPLICATION(application))) return Instance::kFirst;
  // Carries this start's startup notification, so the window manager lets
  // the first window take the focus.
  g_application_activate(G_APPLICATION(application));
  if (GDBusConnection* bus = instance_bus()) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return Instance::kHandedOver;
}

GDBusConnection* instance_bus() {
  if (application == nullptr) return nullptr;
  return g_application_get_dbus_connection(G_APPLICATION(application));
}

void release_instance() {
  GDBusConnection* bus = instance_bus();
  if (bus == nullptr || g_application_get_is_remote(G_APPLICATION(application))) return;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", g_application_get_application_id(G_APPLICATION(application))), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (answer != nullptr) g_variant_unref(answer);
}

}  // namespace keyloom::shell
