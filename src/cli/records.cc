/*
 * Loads the saved state together with the layers over it, and turns state, layers and backups into
 * JSON records. read_status hands out the keys as they were loaded; hiding them is a separate
 * step, masked, which the caller applies before showing the state.
 */
#include "cli/records.h"

#include "cli/summary.h"
#include "opencode/engine_json.h"
#include "opencode/key_rule.h"

namespace keyloom::cli {

Result<StatusRead> read_status(const opencode::Context& ctx) {
  std::optional<opencode::Document> ours;
  TRY_ASSIGN(opencode::ConfigState state, opencode::load_state(ctx, &ours));
  TRY_ASSIGN(opencode::OpenCodeView view,
             opencode::inspect_config(ctx, ours, opencode::LayerScope::kUserAndProject));
  // Has to be worked out before state is moved into the result below.
  const bool broken = state.exists && !ours;
  return StatusRead{std::move(state), std::move(view), broken};
}

// Works on its own copy, so a caller that passes an lvalue keeps the real keys. Slots without a
// saved key stay without one.
opencode::ConfigState masked(opencode::ConfigState state) {
  for (auto& slot : state.slots) {
    if (slot.saved_key) slot.saved_key = opencode::mask_key(*slot.saved_key);
  }
  return state;
}

Json status_json(const opencode::ConfigState& state, const opencode::OpenCodeView& view) {
  Json out = opencode::to_json(state);
  out["overrides"] = Json::array();
  for (const auto& o : view.overrides) out["overrides"].push_back(opencode::to_json(o));
  // An empty id means that no model is set; the member is still written, as null.
  if (view.model.empty()) {
    out["effectiveModel"] = nullptr;
  } else {
    out["effectiveModel"] = {{"id", view.model},
                             {"name", view.model_name},
                             {"source", view.model_source},
                             {"usable", !view.model_unusable}};
  }
  return out;
}

Json backup_json(const opencode::BackupInfo& backup) {
  return {{"name", backup.name},
          {"modified", format_utc(backup.mtime, /*iso=*/true)},
          {"kept", backup.kept}};
}

}  // namespace keyloom::cli
