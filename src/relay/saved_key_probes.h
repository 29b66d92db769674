// Which request each saved key gets: the protocol of its slot's provider and
// the models the template configures for it. `keyloom-cli check` and the
// window's key check ask the same.
#pragma once

#include <vector>

#include "opencode/engine.h"
#include "relay/key_check.h"

namespace keyloom::relay {

// One probe per slot of `state`, in slot order; a slot without a saved key
// gets a probe without one (nothing is asked for it).
std::vector<RelayProbe> saved_key_probes(const opencode::ConfigState& state);

}  // namespace keyloom::relay
