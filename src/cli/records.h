// The JSON records the command line prints beyond the window's own: the
// state with its keys masked, the layers OpenCode reads, the backups.
#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "opencode/config_layers.h"
#include "opencode/engine.h"
#include "opencode/restore_backup.h"

namespace keyloom::cli {

using Json = nlohmann::ordered_json;

// What `status` and `doctor` both show: the saved state (keys unmasked) and
// the layers OpenCode reads on top of it, each read once.
struct StatusRead {
  opencode::ConfigState state;
  opencode::OpenCodeView view;
  // The file exists but is not even JSON with comments: OpenCode refuses it.
  bool file_broken = false;
};
Result<StatusRead> read_status(const opencode::Context& ctx);

// The state with every saved key shown as "sk-…3333".
opencode::ConfigState masked(opencode::ConfigState state);

// The window's ConfigState record, then "overrides" and "effectiveModel"
// ({"id", "name", "source", "usable"}, or null when no layer sets a model).
Json status_json(const opencode::ConfigState& state, const opencode::OpenCodeView& view);

// {"name", "modified", "kept"}
Json backup_json(const opencode::BackupInfo& backup);

}  // namespace keyloom::cli
