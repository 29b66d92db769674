// The short human-readable texts of the subcommands, built from the same
// records the window shows. They never contain a key.
#pragma once

#include <chrono>
#include <string>

#include "opencode/engine.h"

namespace keyloom::cli {

// Path, whether the file exists, and per slot its label, model count and
// whether a key is saved.
std::string describe_state(const opencode::ConfigState& state);

// The window's success text for the same record, then the file's path.
std::string describe_apply(const opencode::ApplyResult& result);

// UTC, to the second: "2025-03-14 09:30:05Z", or with `iso` "2025-03-14T09:30:05Z".
std::string format_utc(std::chrono::system_clock::time_point t, bool iso = false);

}  // namespace keyloom::cli
