#include "shell/main_queue.h"

#include <glib.h>

namespace keyloom::shell {
namespace {
struct Hold {
  std::shared_ptr<MainQueue> queue;
};
}  // namespace

std::shared_ptr<MainQueue> MainQueue::create(GMainContext* context) {
  return std::shared_ptr<MainQueue>(new MainQueue(context));
}

void MainQueue::post(std::function<void()> task) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    schedule = !scheduled_;
    scheduled_ = true;
  }
  if (!schedule) return;
  // One idle source drains everything queued so far; it keeps the queue alive.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &MainQueue::drain, new Hold{shared_from_this()},
                        [](gpointer data) { delete static_cast<Hold*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

int MainQueue::drain(void* data) {
  MainQueue& self = *static_cast<Hold*>(data)->queue;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(self.mutex_);
      if (self.tasks_.empty()) {
        self.scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(self.tasks_.front());
      self.tasks_.pop_front();
    }
    task();
  }
}

}  // namespace keyloom::shell
