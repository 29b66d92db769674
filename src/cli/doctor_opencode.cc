/*
 * Finds the user's OpenCode, learns its version and, where possible, gets its own account of the
 * configuration through a helper program. ask_users_opencode works in stages, each filling in more
 * of OpenCodeAsked; the first stage that cannot go on records a reason and returns what is known
 * so far. answer_problems then turns a successful answer into messages, using the own model's view
 * only to name where a differing value was set. Text from child processes goes through
 * terminal_text before it enters those messages, while opencode_record keeps path and version
 * unfiltered for JSON.
 */
#include "cli/doctor_opencode.h"

#include <chrono>

#include "base/messages.h"
#include "base/path_text.h"
#include "cli/messages.h"
#include "cli/sibling.h"
#include "cli/terminal_text.h"
#include "platform/processes/child_process.h"

namespace keyloom::cli {
namespace {

constexpr std::string_view kAskProgram = "keyloom-cli-ask";
constexpr std::chrono::milliseconds kVersionLimit{15000};
// keyloom-cli-ask ends OpenCode after 15 s; this bounds keyloom-cli-ask itself.
constexpr std::chrono::milliseconds kAskLimit{20000};
constexpr std::size_t kMaxVersionOutput = 4096;
// 1024 * 1024 = 1,048,576 bytes, far above the version limit because the helper's output is a
// whole JSON record.
constexpr std::size_t kMaxSummaryBytes = std::size_t{1024} * 1024;
// The first OpenCode 1 whose `serve --pure` and server password were tried.
constexpr int kFirstAskedMinor = 19;

// Without a newline `find` gives npos, so the minimum is 200 and substr stops at the end of
// shorter text. A newline at index 12 keeps 12 bytes; one at 500 keeps 200.
std::string first_line(const std::string& text) {
  return terminal_text(text.substr(0, std::min(text.find('\n'), std::size_t{200})));
}

// A limit that ended the run explains more than partial output does, so the output is quoted only
// when neither limit was hit.
std::string reason_of(const ChildOutcome& run) {
  if (run.stop == ChildProcess::Stop::kTimedOut) return messages::timed_out();
  if (run.stop == ChildProcess::Stop::kOutputFull) return messages::output_too_long();
  return first_line(run.output);
}

// Where the own model says `member` is set, as "（来自 … 的 …）", or "".
std::string where(const opencode::OpenCodeView& view, const std::string& member) {
  // Searched from the back, so the last listed override of a member is the one named. Purely
  // informative entries are passed over because they do not explain a difference.
  for (auto it = view.overrides.rbegin(); it != view.overrides.rend(); ++it) {
    if (it->member == member && it->effect != opencode::Override::Effect::kInfo)
      return messages::set_by(terminal_text(it->source), terminal_text(it->member));
  }
  return {};
}

// A missing member or one of another type reads as empty text, so a malformed record does not
// throw here.
std::string text_of(const Json& j, const char* member) {
  auto it = j.find(member);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Anything but a literal true is false. In answer_problems an absent "sameKey" is therefore
// reported as a difference, not passed over.
bool flag(const Json& j, const char* member) {
  auto it = j.find(member);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::string line_name(opencode::OpenCodeLine line) {
  return line == opencode::OpenCodeLine::kOne ? "OpenCode 1" : "OpenCode 2";
}

OpenCodeAsked ask_users_opencode(const opencode::Context& ctx,
                                 const std::optional<std::filesystem::path>& folder) {
  // `asked` starts false and is set only at the very end, so each early return needs just a `why`.
  OpenCodeAsked out;
  out.path = opencode::find_opencode(ctx);
  if (!out.path) {
    out.why = messages::why_none_found();
    return out;
  }
  ChildLaunch version_run{*out.path, {"--version"}, folder, {}, kMaxVersionOutput};
  Result<ChildOutcome> version = run_child(version_run, kVersionLimit);
  if (!version) {
    out.why = messages::why_not_started(terminal_text(version.error()));
    return out;
  }
  // Output is parsed as a version only after a normal exit with status 0; a run that was cut short
  // could have printed part of one.
  if (version->stop != ChildProcess::Stop::kExited || version->exit_status != 0) {
    out.why = messages::why_not_started(reason_of(*version));
    return out;
  }
  out.version = opencode::parse_opencode_version(version->output);
  if (!out.version) {
    out.why = messages::why_version_unknown(first_line(version->output));
    return out;
  }
  // A version can be readable and still belong to no known line. It stays in `out`, so the caller
  // can show it while estimating for both lines.
  if (!out.version->line) {
    out.why = messages::why_unknown_line(terminal_text(out.version->text));
    return out;
  }
  if (*out.version->line == opencode::OpenCodeLine::kTwo) {
    out.why = messages::why_opencode_two_runs_plugins();
    return out;
  }
  // Only OpenCode 1 gets this far, so comparing the minor number is enough: 1.18 is refused, 1.19
  // is asked.
  if (out.version->minor < kFirstAskedMinor) {
    out.why = messages::why_too_old(out.version->text, "1." + std::to_string(kFirstAskedMinor));
    return out;
  }
  Result<std::filesystem::path> asker = sibling_program(kAskProgram);
  if (!asker) {
    out.why = messages::why_not_started(asker.error());
    return out;
  }
  ChildLaunch ask_run{*asker, {path_text(*out.path)}, folder, {}, kMaxSummaryBytes};
  Result<ChildOutcome> asked = run_child(ask_run, kAskLimit);
  if (!asked) {
    out.why = messages::why_not_started(terminal_text(asked.error()));
    return out;
  }
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and fails
  // the next test.
  Json summary = Json::parse(asked->output, nullptr, false);
  if (asked->stop != ChildProcess::Stop::kExited || !summary.is_object()) {
    out.why = messages::why_no_answer(reason_of(*asked));
    return out;
  }
  // Here the helper did produce a record, so its own "why" is used. `"started": false` with exit
  // status 0 passes: that OpenCode refuses to start is itself an answer, which answer_problems
  // reports.
  if (asked->exit_status != 0 || !summary.contains("started")) {
    out.why = messages::why_no_answer(terminal_text(text_of(summary, "why")));
    return out;
  }
  out.asked = true;
  out.summary = std::move(summary);
  return out;
}

std::vector<std::string> answer_problems(const Json& summary, const opencode::OpenCodeView& view) {
  std::vector<std::string> out;
  const std::string written_model = text_of(summary, "written");
  // If OpenCode did not start, nothing else in the record is compared, and the refusal is the only
  // problem returned.
  if (!flag(summary, "started")) {
    out.push_back(messages::opencode_refuses(terminal_text(text_of(summary, "error"))));
    return out;
  }
  if (auto agent = summary.find("defaultAgent"); agent != summary.end() && agent->is_object()) {
    const std::string name = terminal_text(text_of(*agent, "name"));
    const std::string problem = text_of(*agent, "problem");
    out.push_back(problem == "subagent" ? messages::default_agent_subagent(name)
                  : problem == "hidden" ? messages::default_agent_hidden(name)
                                        : messages::default_agent_unknown(name));
  }
  const std::string model = text_of(summary, "model");
  if (model.empty()) {
    out.push_back(messages::model_none());
  } else {
    if (model != written_model) {
      // The source is named only when the own model arrived at the same model as OpenCode.
      // Otherwise its source would explain a different value.
      const std::string origin =
          view.model == model && !view.model_source.empty()
              ? messages::set_by(terminal_text(view.model_source), terminal_text(view.model_member))
              : std::string();
      out.push_back(messages::model_differs(terminal_text(model), terminal_text(written_model)) +
                    origin);
    }
    // Independent of the comparison above: a model can both differ from the written one and be
    // unlisted, giving two messages.
    if (!flag(summary, "modelListed"))
      out.push_back(messages::model_not_listed(terminal_text(model)));
  }
  auto providers = summary.find("providers");
  if (providers == summary.end() || !providers->is_array()) return out;
  for (const Json& p : *providers) {
    const std::string id = text_of(p, "id");
    const std::string shown = terminal_text(id);
    // Member paths must match the spelling in the view's overrides. For id "x" the key is looked
    // up as "provider.x.options.apiKey", while npm sits outside options as "provider.x.npm".
    const std::string options = "provider." + id + ".options.";
    // A provider that was not loaded gets this one message; comparing its settings would only add
    // follow-on differences.
    if (!flag(p, "loaded")) {
      out.push_back(messages::provider_not_loaded(shown));
      continue;
    }
    if (!flag(p, "sameBaseURL"))
      out.push_back(messages::provider_base_url(shown, terminal_text(text_of(p, "baseURL"))) +
                    where(view, options + "baseURL"));
    // Unlike the base URL and npm messages, this one gives no value, only the provider and where
    // the key was set.
    if (!flag(p, "sameKey"))
      out.push_back(messages::provider_key(shown) + where(view, options + "apiKey"));
    if (!flag(p, "sameNpm"))
      out.push_back(messages::provider_npm(shown, terminal_text(text_of(p, "npm"))) +
                    where(view, "provider." + id + ".npm"));
    if (auto missing = p.find("missingModels");
        missing != p.end() && missing->is_array() && !missing->empty()) {
      std::vector<std::string> names;
      for (const Json& m : *missing) {
        if (m.is_string()) names.push_back(terminal_text(m.get<std::string>()));
      }
      out.push_back(messages::provider_models(shown, list_names(names)));
    }
  }
  return out;
}

Json opencode_record(const OpenCodeAsked& found) {
  Json out;
  out["path"] = found.path ? Json(path_text(*found.path)) : Json(nullptr);
  out["version"] = found.version ? Json(found.version->text) : Json(nullptr);
  out["line"] =
      found.version && found.version->line ? Json(line_name(*found.version->line)) : Json(nullptr);
  out["asked"] = found.asked;
  if (!found.asked) out["why"] = found.why;
  return out;
}

}  // namespace keyloom::cli
