// Hands work from any thread to the main loop, run there in the order it was
// posted. Worker threads use it for replies and for channel events, which the
// page must receive in order. The queue itself is the same everywhere; the
// platform's main loop only has to be woken and to call drain() on its thread
// (main_queue-linux.cc: GLib's main context).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace keyloom::shell {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  // Asks the loop to call drain() on its own thread soon. Called on the
  // posting thread, once for each batch of tasks; the argument keeps the
  // queue alive until the loop has drained it.
  using Wake = std::function<void(std::shared_ptr<MainQueue>)>;

  static std::shared_ptr<MainQueue> create(Wake wake);
  // The queue of the program's main loop, defined by the platform's shell.
  static std::shared_ptr<MainQueue> create();

  void post(std::function<void()> task);

  // Runs every task posted so far, and those posted while it runs, in order.
  // The loop's thread only.
  void drain();

 private:
  explicit MainQueue(Wake wake) : wake_(std::move(wake)) {}

  Wake wake_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
};

}  // namespace keyloom::shell
