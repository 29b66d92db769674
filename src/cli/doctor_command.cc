// doctor: the whole picture of what OpenCode will use, and whether that is
// what Keyloom wrote. Exit 1 when it is not.

#include <algorithm>

#include "base/path_text.h"
#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/doctor_opencode.h"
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

// What is wrong with Keyloom's file itself, whatever OpenCode makes of it;
// true when nothing else can be judged.
bool file_problems(const opencode::ConfigState& state, std::vector<std::string>* out) {
  // Unreadable is tested before missing, so a file gets one of these two messages, and the slot
  // checks below are reached only when neither applies.
  if (state.unreadable) {
    out->emplace_back(config_unreadable(terminal_text(*state.unreadable)));
    return true;
  }
  if (!state.exists) {
    out->emplace_back(no_config_yet());
    return true;
  }
  // A key reference counts as a key here and is also reported for its slot. One slot with a
  // reference and no others filled therefore gives one reference problem and no "no saved key"
  // message.
  bool any_key = false;
  for (const auto& slot : state.slots) {
    any_key = any_key || slot.saved_key.has_value() || slot.key_holds_reference;
    if (slot.key_holds_reference) out->push_back(key_reference_problem(slot.label));
  }
  // The missing-key message is held back when the file is not strict JSON. This path returns false
  // even when messages were added, so the caller goes on judging and keeps them.
  if (!any_key && !state.not_strict_json) out->emplace_back(no_saved_key());
  return false;
}

// Why OpenCode will not use Keyloom's model or relay, by the own model of
// one line's rules; empty when it will.
std::vector<std::string> problems(const opencode::ConfigState& state,
                                  const opencode::OpenCodeView& view, bool file_broken) {
  std::vector<std::string> out;
  // On true the layers are not judged at all, and the file's own problem is the whole answer. On
  // false, what was added to `out` stays ahead of the later messages.
  if (file_problems(state, &out)) return out;
  if (file_broken) {
    out.emplace_back(config_breaks_opencode());
  }
  // A file with comments still works in OpenCode; what it holds is judged
  // by the layers below.
  bool overridden = false;
  bool breaks = false;
  // However many layers interfere, they collapse into two flags: three overriding layers still
  // give one message. A breaking layer is left out of `overridden` so that it is not reported
  // under both headings.
  for (const auto& o : view.overrides) {
    overridden =
        overridden || (opencode::is_problem(o) && o.effect != opencode::Override::Effect::kBreaks);
    breaks = breaks || o.effect == opencode::Override::Effect::kBreaks;
  }
  if (breaks) out.emplace_back(layer_breaks_opencode());
  if (overridden) out.emplace_back(overridden_elsewhere());
  // `model_unusable` is looked at only when a model is set, so the two model messages exclude each
  // other.
  if (view.model.empty()) {
    out.emplace_back(no_default_model_set());
  } else if (view.model_unusable) {
    out.emplace_back(effective_model_unusable(terminal_text(view.model_name)));
  }
  return out;
}

// Both lines' estimates: a problem both have once, one only a line has with
// that line's name.
std::vector<std::string> both_lines(const std::vector<std::string>& one,
                                    const std::vector<std::string>& two) {
  // Problems are matched by their exact text. With one = {A, B} and two = {B, C} the result is A
  // under OpenCode 1, B plain, then C under OpenCode 2; the second loop skips B because the first
  // has already added it.
  std::vector<std::string> out;
  out.reserve(one.size() + two.size());
  auto has = [](const std::vector<std::string>& list, const std::string& p) {
    return std::find(list.begin(), list.end(), p) != list.end();
  };
  for (const auto& p : one) out.push_back(has(two, p) ? p : messages::line_says("OpenCode 1", p));
  for (const auto& p : two) {
    if (!has(one, p)) out.push_back(messages::line_says("OpenCode 2", p));
  }
  return out;
}

// Relies on how far ask_users_opencode got: a path without a version prints "?", and a version
// without a known line prints plain "OpenCode". When OpenCode was not asked, the text also says
// which line's rules the estimate follows.
std::string describe_opencode(const OpenCodeAsked& found) {
  if (!found.path) return messages::opencode_not_found() + messages::estimate_for_both_lines();
  const std::string path = terminal_text(path_text(*found.path));
  const std::string version = found.version ? terminal_text(found.version->text) : "?";
  const std::string line =
      found.version && found.version->line ? line_name(*found.version->line) : "OpenCode";
  if (found.asked) return messages::opencode_asked(line, version, path);
  std::string out = messages::opencode_not_asked(line, version, path, found.why);
  if (found.version && found.version->line) return out + messages::estimate_for_line(line);
  return out + messages::estimate_for_both_lines();
}

std::string describe_backups(const std::vector<opencode::BackupInfo>& backups) {
  std::size_t rotated = 0;
  std::size_t kept = 0;
  const opencode::BackupInfo* newest = nullptr;
  for (const auto& b : backups) {
    if (b.kept) {
      ++kept;
    } else {
      // The first backup not marked `kept` is taken as the newest, so the list must arrive newest
      // first. The pointer refers into `backups` and is valid only while that vector is unchanged.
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
  // A value from the preamble is a finished exit status; only without one is `input` used below.
  if (auto done = status_preamble(self, args, {"--json"}, &input)) return *done;
  const ParsedArgs& parsed = input.parsed;
  const opencode::ConfigState& state = input.read.state;
  const opencode::Context real = opencode::system_context();
  // Same file system, but a given start folder's environment replaces the real one for finding
  // OpenCode and inspecting layers. Backups are listed with the real context regardless.
  const opencode::Context ctx{real.fs, input.start_folder ? *input.start_folder : real.env};
  auto backups = opencode::list_backups(real);
  if (!backups.ok()) return failure(backups.error());
  // Everything printed or judged below uses this masked copy, in the JSON output as well as the
  // text.
  const opencode::ConfigState shown = masked(state);

  const OpenCodeAsked opencode = ask_users_opencode(ctx, ctx.env.working_directory());
  const std::optional<opencode::OpenCodeLine> line =
      opencode.version ? opencode.version->line : std::nullopt;
  // The own model of the line found (OpenCode 1's is the one already read).
  opencode::OpenCodeView view = input.read.view;
  // An empty `line` compares unequal to kTwo, so `*line` is read only when it holds a value. With
  // no line known, `view` stays OpenCode 1's.
  if (line == opencode::OpenCodeLine::kTwo) {
    Result<opencode::OpenCodeView> two =
        opencode::inspect_config(ctx, opencode::LayerScope::kUserAndProject, *line);
    if (!two.ok()) return failure(two.error());
    view = std::move(*two);
  }
  std::vector<std::string> found;
  // Three sources, best first: OpenCode's own answer, the estimate for its known line, or the
  // estimates for both lines. Problems in Keyloom's file come first in each, and one that stops
  // judging also keeps OpenCode's answer out of the list.
  if (opencode.asked) {
    if (!file_problems(shown, &found)) {
      for (auto& p : answer_problems(opencode.summary, view)) found.push_back(std::move(p));
    }
  } else if (line) {
    found = problems(shown, view, input.read.file_broken);
  } else {
    Result<opencode::OpenCodeView> two = opencode::inspect_config(
        ctx, opencode::LayerScope::kUserAndProject, opencode::OpenCodeLine::kTwo);
    if (!two.ok()) return failure(two.error());
    found = both_lines(problems(shown, view, input.read.file_broken),
                       problems(shown, *two, input.read.file_broken));
  }

  if (parsed.has("--json")) {
    Json out = status_json(shown, view);
    out["backups"] = Json::array();
    for (const auto& b : *backups) out["backups"].push_back(backup_json(b));
    out["problems"] = found;
    out["ok"] = found.empty();
    out["opencode"] = opencode_record(opencode);
    print_json(out);
  } else {
    write_out(describe_state(shown) + describe_layers(view) + describe_backups(*backups) +
              describe_opencode(opencode));
    if (found.empty()) {
      write_out(doctor_ok() + "\n");
    } else {
      write_out(doctor_not_ok() + "\n");
      for (const auto& p : found) write_out("  - " + p + "\n");
    }
  }
  // The status depends on the problem list alone, so `--json` exits with failure for the same
  // findings as the text form.
  return found.empty() ? kExitOk : kExitFailure;
}

}  // namespace keyloom::cli
