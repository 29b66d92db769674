/*
 * Wakes GLib's main loop for a batch of tasks through a one-shot idle source, whose Hold owns a
 * reference to the queue until the source is destroyed.
 */
#include "shell/main_queue-linux.h"

#include <glib.h>

namespace keyloom::shell {
namespace {
struct Hold {
  std::shared_ptr<MainQueue> queue;
};
}  // namespace

std::shared_ptr<MainQueue> glib_main_queue(GMainContext* context) {
  return MainQueue::create([context](std::shared_ptr<MainQueue> queue) {
    // One idle source drains the batch; it keeps the queue alive meanwhile.
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority, where busy events and redraws could keep posted
    // tasks waiting.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          static_cast<Hold*>(data)->queue->drain();
          return G_SOURCE_REMOVE;
        },
        new Hold{std::move(queue)}, [](gpointer data) { delete static_cast<Hold*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
  });
}

std::shared_ptr<MainQueue> MainQueue::create() { return glib_main_queue(nullptr); }

}  // namespace keyloom::shell
