#include "shell/masked_selection-linux.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <string_view>

namespace keyloom::shell {
namespace {

// The mask WebKit draws a password field's characters with (U+2022).
constexpr std::string_view kBullet = "\xe2\x80\xa2";

// A key is printable ASCII, so text made of bullets alone is always a mask.
bool only_bullets(std::string_view text) {
  if (text.empty()) return false;
  while (text.starts_with(kBullet)) text.remove_prefix(kBullet.size());
  return text.empty();
}

// Bumped at every change of owner: an answer about an older selection than
// the current one is ignored.
std::uint64_t changes = 0;

void withdraw_mask(GtkClipboard* primary, const gchar* text, gpointer data) {
  if (reinterpret_cast<std::uintptr_t>(data) != changes) return;
  // Clearing gives the selection up only while this process holds it.
  if (text != nullptr && only_bullets(text)) gtk_clipboard_clear(primary);
}

// The text is asked for, not waited for: waiting would run the main loop,
// and with it the page's commands, inside this signal.
void owner_changed(GtkClipboard* primary, GdkEvent*, gpointer) {
  ++changes;
  // GLib's way of handing a number to a callback.
  const auto number = static_cast<std::uintptr_t>(changes);
  gpointer data = reinterpret_cast<gpointer>(number);  // NOLINT(performance-no-int-to-ptr)
  gtk_clipboard_request_text(primary, withdraw_mask, data);
}

}  // namespace

void keep_masks_out_of_primary_selection() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  GtkClipboard* primary = gtk_clipboard_get_for_display(display, GDK_SELECTION_PRIMARY);
  g_signal_connect(primary, "owner-change", G_CALLBACK(owner_changed), nullptr);
}

}  // namespace keyloom::shell
