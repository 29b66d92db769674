// A main loop for tests on any platform: a queue whose wake-ups the test's
// thread waits for and drains, as the platform's loop would.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "shell/main_queue.h"

namespace keyloom::shell {

class TestLoop {
 public:
  TestLoop()
      : state_(std::make_shared<State>()),
        queue_(MainQueue::create([state = state_](std::shared_ptr<MainQueue>) {
          std::lock_guard lock(state->mutex);
          state->woken = true;
          state->changed.notify_one();
        })) {}

  const std::shared_ptr<MainQueue>& queue() const { return queue_; }

  // Waits for the next wake-up and drains the queue on this thread.
  void run_once() {
    {
      std::unique_lock lock(state_->mutex);
      state_->changed.wait(lock, [this] { return state_->woken; });
      state_->woken = false;
    }
    queue_->drain();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
  };
  std::shared_ptr<State> state_;
  std::shared_ptr<MainQueue> queue_;
};

}  // namespace keyloom::shell
