// Hands work from any thread to the main loop, run there in the order it was
// posted. Worker threads use it for replies and for channel events, which the
// page must receive in order.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GMainContext GMainContext;  // NOLINT(bugprone-reserved-identifier): GLib's name

namespace keyloom::shell {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  // `context` null means the default main context.
  static std::shared_ptr<MainQueue> create(GMainContext* context = nullptr);
  void post(std::function<void()> task);

 private:
  explicit MainQueue(GMainContext* context) : context_(context) {}
  static int drain(void* self);

  GMainContext* context_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
};

}  // namespace keyloom::shell
