// The main queue on GLib's main loop.
#pragma once

#include <memory>

#include "shell/main_queue.h"

typedef struct _GMainContext GMainContext;  // NOLINT(bugprone-reserved-identifier): GLib's name

namespace keyloom::shell {

// A queue drained by `context` (null: the default main context, which
// MainQueue::create() uses).
std::shared_ptr<MainQueue> glib_main_queue(GMainContext* context);

}  // namespace keyloom::shell
