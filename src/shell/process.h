// The process facility: restart the program (exit is offered too, and the
// permission set decides whether the page may use it).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/facility.h"

namespace keyloom::shell {

class ProcessFacility : public Facility {
 public:
  void register_operations(OperationRegistry& registry) override;
};

// Replaces the current process with a new start of its own executable and
// the same arguments. Returns only on failure.
Status exec_self();

// The web view's helper processes of a start that restarted stay children of
// this process (an exec keeps the process id), and they end once their
// connections close. Nobody else can collect them: this watches every child
// present at start and collects it when it ends, so none is left defunct.
// Call before the web view starts helpers of its own, which it collects itself.
void reap_children_from_before_start();

}  // namespace keyloom::shell
