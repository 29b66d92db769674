// Threads for facility operations that block (network, the file manager).
// Each task gets a detached thread of its own, up to a bound; past the bound,
// or when the system gives no thread, the task is refused with a message the
// page shows, instead of queued without limit or of ending the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "base/result.h"

namespace keyloom::shell {

class WorkerThreads {
 public:
  using Task = std::function<void()>;
  // Runs a task on a new thread; may throw (std::system_error) as
  // std::thread's constructor does.
  using StartThread = std::function<void(Task)>;

  static constexpr std::size_t kDefaultLimit = 8;

  explicit WorkerThreads(std::size_t limit = kDefaultLimit, StartThread start = {});

  // Starts `task`, or says why not. Tasks still running keep what they need
  // alive, so this object may go before they end.
  Status start(Task task);

  std::size_t running() const { return running_->load(); }

 private:
  std::size_t limit_;
  StartThread start_;
  std::shared_ptr<std::atomic<std::size_t>> running_;
};

}  // namespace keyloom::shell
