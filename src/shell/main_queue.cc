/*
 * Only the post that finds scheduled_ false wakes the loop; drain clears the flag under the same
 * lock that shows the queue empty, so no task is left behind without a wake-up.
 */
#include "shell/main_queue.h"

namespace keyloom::shell {

std::shared_ptr<MainQueue> MainQueue::create(Wake wake) {
  return std::shared_ptr<MainQueue>(new MainQueue(std::move(wake)));
}

void MainQueue::post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake = !scheduled_;
    scheduled_ = true;
  }
  // One wake-up drains everything queued until the queue is empty again.
  if (wake) wake_(shared_from_this());
}

void MainQueue::drain() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        scheduled_ = false;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs without the lock, so a task may itself post.
    task();
  }
}

}  // namespace keyloom::shell
