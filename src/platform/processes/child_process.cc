#include "platform/processes/child_process.h"

namespace keyloom {

Result<ChildOutcome> run_child(const ChildLaunch& launch, std::chrono::milliseconds limit) {
  TRY_ASSIGN(std::unique_ptr<ChildProcess> child, ChildProcess::start(launch));
  const ChildProcess::Stop stop = child->read_until([](std::string_view) { return false; },
                                                    std::chrono::steady_clock::now() + limit);
  child->end_tree();
  return ChildOutcome{stop, child->exit_status(), child->output()};
}

}  // namespace keyloom
