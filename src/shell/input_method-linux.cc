#include "shell/input_method-linux.h"

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace keyloom::shell {
namespace {

// The names IBus and Fcitx (4 and 5) own on the session bus while they run,
// their own or their portals'.
constexpr const char* kFrameworkNames[] = {
    "org.freedesktop.IBus", "org.freedesktop.portal.IBus",  "org.fcitx.Fcitx",
    "org.fcitx.Fcitx5",     "org.freedesktop.portal.Fcitx",
};

bool framework_on_bus(GDBusConnection* bus) {
  if (bus == nullptr) return false;
  // A bounded wait: a bus that does not answer counts as one without them.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
      nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (answer == nullptr) return false;
  bool found = false;
  GVariantIter* names = nullptr;
  g_variant_get(answer, "(as)", &names);
  const gchar* name = nullptr;
  while (!found && g_variant_iter_next(names, "&s", &name)) {
    for (const char* wanted : kFrameworkNames) found = found || std::string_view(name) == wanted;
  }
  g_variant_iter_free(names);
  g_variant_unref(answer);
  return found;
}

// XMODIFIERS="@im=NAME" names the XIM server to use; unset, empty or
// "@im=none" names none.
bool xim_server_named() {
  const char* value = g_getenv("XMODIFIERS");
  if (value == nullptr) return false;
  const std::string_view modifiers(value);
  const std::size_t at = modifiers.find("@im=");
  if (at == std::string_view::npos) return false;
  const std::string_view name = modifiers.substr(at + 4, modifiers.find('@', at + 1) - (at + 4));
  return !name.empty() && name != "none";
}

}  // namespace

// "Reachable" means: IBus's own address is in the environment (IBUS_ADDRESS),
// IBus or Fcitx owns one of its names on the session bus, or XMODIFIERS names
// an XIM server. GTK_IM_MODULE is the user's own choice and always stands.
void choose_input_method(GDBusConnection* bus) {
  const char* named = g_getenv("GTK_IM_MODULE");
  if ((named != nullptr && *named != '\0') || g_getenv("IBUS_ADDRESS") != nullptr) return;
  if (xim_server_named() || framework_on_bus(bus)) return;
  g_object_set(gtk_settings_get_default(), "gtk-im-module", "gtk-im-context-simple", nullptr);
}

}  // namespace keyloom::shell
