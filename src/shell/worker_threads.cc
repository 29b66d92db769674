/*
 * Bounds how many tasks run at once with a shared atomic count: start() takes a place before it
 * asks for a thread, and the wrapped task gives the place back as it ends.
 */
#include "shell/worker_threads.h"

#include <exception>
#include <string>
#include <thread>
#include <utility>

namespace keyloom::shell {
namespace {

void detached_thread(WorkerThreads::Task task) { std::thread(std::move(task)).detach(); }

// Gives the task's place back however the task ends.
struct Release {
  std::shared_ptr<std::atomic<std::size_t>> running;
  ~Release() { running->fetch_sub(1); }
};

}  // namespace

WorkerThreads::WorkerThreads(std::size_t limit, StartThread start)
    : limit_(limit),
      start_(start ? std::move(start) : StartThread(detached_thread)),
      running_(std::make_shared<std::atomic<std::size_t>>(0)) {}

Status WorkerThreads::start(Task task) {
  std::size_t now = running_->load();
  do {
    // A failed exchange puts the current count in `now`, so the limit is tested again before each
    // retry: of two callers at 7 of 8, only one gets the last place.
    if (now >= limit_) {
      return Err(std::to_string(limit_) +
                 " operations are already under way; try again when one has ended");
    }
  } while (!running_->compare_exchange_weak(now, now + 1));
  auto running = running_;
  try {
    start_([running, task = std::move(task)]() {
      Release release{running};
      task();
    });
  } catch (const std::exception& e) {
    // When no thread began, no Release exists to give the place back.
    running->fetch_sub(1);
    return Err(std::string("no thread could be started for it: ") + e.what());
  } catch (...) {
    running->fetch_sub(1);
    return Err("no thread could be started for it");
  }
  return OkStatus();
}

}  // namespace keyloom::shell
