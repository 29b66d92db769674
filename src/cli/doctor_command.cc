// doctor: the whole picture of what OpenCode will use, and whether that is
// what Keyloom wrote. Exit 1 when it is not.

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/messages.h"
#include "cli/records.h"
#include "cli/status_preamble.h"
#include "cli/summary.h"
#include "cli/terminal_text.h"
#include "opencode/config_layers.h"
#include "opencode/engine.h"
#include "opencode/restore_backup.h"

namespace keyloom::cli {
namespace {

// Why OpenCode will not use Keyloom's model or relay; empty when it will.
std::vector<std::string> problems(const opencode::ConfigState& state,
                                  const opencode::OpenCodeView& view, bool file_broken) {
  std::vector<std::string> out;
  if (state.unreadable) {
    out.emplace_back(config_unreadable(terminal_text(*state.unreadable)));
    return out;
  }
  if (!state.exists) {
    out.emplace_back(no_config_yet());
    return out;
  }
  if (file_broken) {
    out.emplace_back(config_breaks_opencode());
  }
  // A file with comments still works in OpenCode; what it holds is judged
  // by the layers below.
  bool any_key = false;
  for (const auto& slot : state.slots) any_key = any_key || slot.saved_key.has_value();
  if (!any_key && !state.not_strict_json) out.emplace_back(no_saved_key());
  bool overridden = false;
  bool breaks = false;
  for (const auto& o : view.overrides) {
    overridden =
        overridden || (opencode::is_problem(o) && o.effect != opencode::Override::Effect::kBreaks);
    breaks = breaks || o.effect == opencode::Override::Effect::kBreaks;
  }
  if (breaks) out.emplace_back(layer_breaks_opencode());
  if (overridden) out.emplace_back(overridden_elsewhere());
  if (view.model.empty()) {
    out.emplace_back(no_default_model_set());
  } else if (view.model_unusable) {
    out.emplace_back(effective_model_unusable(terminal_text(view.model_name)));
  }
  return out;
}

std::string describe_backups(const std::vector<opencode::BackupInfo>& backups) {
  std::size_t rotated = 0;
  std::size_t kept = 0;
  const opencode::BackupInfo* newest = nullptr;
  for (const auto& b : backups) {
    if (b.kept) {
      ++kept;
    } else {
      if (newest == nullptr) newest = &b;
      ++rotated;
    }
  }
  return backups_line(rotated, newest != nullptr ? terminal_text(newest->name) : "",
                      newest != nullptr ? format_utc(newest->mtime) : "", kept) +
         "\n";
}

}  // namespace

int run_doctor(const Subcommand& self, const std::vector<std::string>& args) {
  StatusInput input;
  if (auto done = status_preamble(self, args, {"--json"}, &input)) return *done;
  const ParsedArgs& parsed = input.parsed;
  const opencode::ConfigState& state = input.read.state;
  const opencode::OpenCodeView& view = input.read.view;
  auto backups = opencode::list_backups(opencode::system_context());
  if (!backups.ok()) return failure(backups.error());
  const opencode::ConfigState shown = masked(state);
  const std::vector<std::string> found = problems(shown, view, input.read.file_broken);

  if (parsed.has("--json")) {
    Json out = status_json(shown, view);
    out["backups"] = Json::array();
    for (const auto& b : *backups) out["backups"].push_back(backup_json(b));
    out["problems"] = found;
    out["ok"] = found.empty();
    print_json(out);
  } else {
    write_out(describe_state(shown) + describe_layers(view) + describe_backups(*backups));
    if (found.empty()) {
      write_out(doctor_ok() + "\n");
    } else {
      write_out(doctor_not_ok() + "\n");
      for (const auto& p : found) write_out("  - " + p + "\n");
    }
  }
  return found.empty() ? kExitOk : kExitFailure;
}

}  // namespace keyloom::cli
