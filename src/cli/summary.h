// The short human-readable texts of the subcommands, built from the same
// records the window shows. They never contain a key: the state passed in
// holds masked keys unless the user asked to see them.
#pragma once

#include <chrono>
#include <string>

#include "base/wall_time.h"
#include "opencode/config_layers.h"
#include "opencode/engine.h"

namespace keyloom::cli {

// Path, whether the file exists (and whether it is strict JSON), and per slot
// its label, model count and the saved key as given.
std::string describe_state(const opencode::ConfigState& state);

// Each overriding layer (where, which member, what it sets), then the model
// OpenCode will use.
std::string describe_layers(const opencode::OpenCodeView& view);

// The window's success text for the same record, what was kept and not
// carried over, the overriding layers, then the file's path.
std::string describe_apply(const opencode::ApplyResult& result, const opencode::OpenCodeView& view);

// "mcp、theme、provider.myrelay"
std::string join_names(const std::vector<std::string>& names);

// UTC, to the second: "2025-03-14 09:30:05Z", or with `iso` "2025-03-14T09:30:05Z".
std::string format_utc(WallTime t, bool iso = false);

}  // namespace keyloom::cli
