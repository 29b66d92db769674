/*
 * Turns state, layer and apply records into plain text for the terminal, one finished line at a
 * time. Paths, names, keys and notices go through terminal_text before they are placed in a
 * message, and the line breaks are added afterwards, so the layout stays in this code's hands.
 * describe_layers and describe_apply share the helpers for overrides and the effective model,
 * which keeps both outputs alike.
 */
#include "cli/summary.h"

#include <algorithm>
#include <cstdio>

#include "base/messages.h"
#include "base/text.h"
#include "cli/messages.h"
#include "cli/terminal_text.h"
#include "opencode/document.h"

namespace keyloom::cli {

// Each name is escaped before joining, so the separators that list_names adds are not escaped with
// them.
std::string join_names(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const std::string& name : names) shown.push_back(terminal_text(name));
  return list_names(shown);
}

std::string describe_state(const opencode::ConfigState& state) {
  // The order matters: an existing file is reported as such even if unreadable is set, and
  // unreadable is dereferenced only after it was found to hold a text.
  const std::string found = state.exists       ? exists_mark()
                            : state.unreadable ? unreadable_mark(terminal_text(*state.unreadable))
                                               : missing_mark();
  std::string out = config_file_line(terminal_text(state.display_path), found) + "\n";
  if (state.display_path != state.path) out += full_path_line(terminal_text(state.path)) + "\n";
  // Only one of the two notes appears; excessive nesting takes precedence.
  if (state.too_deep) {
    out += nested_too_deep(opencode::kMaxNesting) + "\n";
  } else if (state.not_strict_json) {
    out += not_strict_json_keys() + "\n";
  }
  // The widest label sets the column, so the subtraction below cannot go under zero. With labels
  // of 4 and 9 bytes, the first gets 9 - 4 + 2 = 7 spaces and the second gets 2. Widths are
  // counted in bytes, not in screen columns.
  std::size_t width = 0;
  for (const auto& slot : state.slots) width = std::max(width, slot.label.size());
  for (const auto& slot : state.slots) {
    out += slot.label + std::string(width - slot.label.size() + 2, ' ');
    out += models_column(slot.models.size());
    // A saved key wins over a reference; "not saved" is left for slots with neither.
    out += slot.saved_key             ? key_saved(terminal_text(*slot.saved_key))
           : slot.key_holds_reference ? key_reference_state()
                                      : key_not_saved();
    out += "\n";
  }
  return out;
}

namespace {

std::string describe_findings(const std::vector<opencode::Override>& overrides) {
  std::string out;
  for (const auto& o : overrides) {
    out += terminal_text(o.notice) + "\n";
    if (!o.member.empty())
      out += "  " + terminal_text(o.member) + " = " + terminal_text(o.value) + "\n";
  }
  return out;
}

std::string describe_model(const std::string& id, const std::string& name,
                           const std::string& source, bool usable) {
  std::string out =
      effective_model(terminal_text(name), terminal_text(id), terminal_text(source)) + "\n";
  if (!usable) out += model_unusable_advice() + "\n";
  return out;
}

}  // namespace

std::string describe_layers(const opencode::OpenCodeView& view) {
  std::string out = describe_findings(view.overrides);
  // Without a model there is nothing to describe, but the overrides found so far are still
  // returned.
  if (view.model.empty()) return out + no_default_model() + "\n";
  return out + describe_model(view.model, view.model_name, view.model_source, !view.model_unusable);
}

std::string describe_apply(const opencode::ApplyResult& result) {
  std::string out = applied(result.unchanged, terminal_text(result.model)) + "\n";
  // A backup name that is present but empty prints no line.
  if (result.backup && !result.backup->empty())
    out += backed_up_as(terminal_text(*result.backup)) + "\n";
  if (result.kept_copy) out += kept_own_settings(terminal_text(*result.kept_copy)) + "\n";
  for (const auto& notice : result.notices) out += terminal_text(notice) + "\n";
  if (!result.not_carried.empty()) out += not_carried(join_names(result.not_carried)) + "\n";
  if (!result.empty.empty()) out += slots_without_key(join_names(result.empty)) + "\n";
  // An unchanged result gives no reason to restart, so the advice is left out.
  if (!result.unchanged) out += restart_to_apply() + "\n";
  out += describe_findings(result.overrides);
  if (const auto& m = result.effective_model)
    out += describe_model(m->id, m->name, m->source, m->usable);
  out += file_line(terminal_text(result.path)) + "\n";
  return out;
}

std::string format_utc(WallTime t, bool iso) {
  using namespace std::chrono;
  // floor rounds towards the past, also before 1970, so the time of day is never negative: half a
  // second before the epoch becomes second -1, which is day -1 at 23:59:59.
  const auto secs = floor<seconds>(t);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{secs - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02ld:%02ld:%02ldZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), iso ? 'T' : ' ',
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

}  // namespace keyloom::cli
