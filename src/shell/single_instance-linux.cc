#include "shell/single_instance-linux.h"

#include <gio/gio.h>

namespace keyloom::shell {
namespace {

// A plain GApplication, not GTK's: GTK's also looks for session managers
// and portals on the bus as it registers, which costs the start about 13 ms.
// For the life of the process, as the windows it brings to the front.
GApplication* application = nullptr;
std::function<void(const std::string&)>* presenter = nullptr;

// The later start's startup notification travels with the request, so that
// the desktop lets the first window take the focus.
constexpr const char* kPresentAction = "present";

void on_present(GSimpleAction*, GVariant* parameter, gpointer) {
  const gchar* startup_id = g_variant_get_string(parameter, nullptr);
  if (presenter != nullptr && *presenter) (*presenter)(startup_id != nullptr ? startup_id : "");
}

}  // namespace

Instance claim_instance(const std::string& identifier, const std::string& startup_id,
                        std::function<void(const std::string&)> present) {
  if (application != nullptr) return Instance::kFirst;
  application = g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  presenter = new std::function<void(const std::string&)>(std::move(present));
  GSimpleAction* action = g_simple_action_new(kPresentAction, G_VARIANT_TYPE_STRING);
  g_signal_connect(action, "activate", G_CALLBACK(on_present), nullptr);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
  g_object_unref(action);
  // Fails only with a bus that refuses the name; GLib goes on as the only
  // instance when there is no bus at all.
  if (!g_application_register(application, nullptr, nullptr)) return Instance::kFirst;
  if (!g_application_get_is_remote(application)) return Instance::kFirst;
  g_action_group_activate_action(G_ACTION_GROUP(application), kPresentAction,
                                 g_variant_new_string(startup_id.c_str()));
  if (GDBusConnection* bus = instance_bus()) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return Instance::kHandedOver;
}

GDBusConnection* instance_bus() {
  if (application == nullptr) return nullptr;
  return g_application_get_dbus_connection(application);
}

void release_instance() {
  GDBusConnection* bus = instance_bus();
  if (bus == nullptr || g_application_get_is_remote(application)) return;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", g_application_get_application_id(application)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (answer != nullptr) g_variant_unref(answer);
}

}  // namespace keyloom::shell
