// check: each saved key against the relay, in its slot's own protocol.
#include "cli/key_check_command.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/messages.h"
#include "cli/terminal.h"
#include "cli/terminal_text.h"
#include "opencode/engine.h"
#include "relay/key_check.h"
#include "relay/saved_key_probes.h"

namespace keyloom::cli {

namespace {

using relay::RelayVerdict;

// These strings are the "result" values in the JSON output, so changing one changes what scripts
// read. Kinds without their own case, such as kBadStatus and kNotJson, share "unexpected"; the
// entry's message and status tell them apart.
std::string_view result_name(RelayVerdict::Kind kind) {
  switch (kind) {
    case RelayVerdict::Kind::kNoKey:
      return "noKey";
    case RelayVerdict::Kind::kWorks:
      return "works";
    case RelayVerdict::Kind::kRefused:
      return "refused";
    case RelayVerdict::Kind::kUnreachable:
      return "unreachable";
    default:
      return "unexpected";
  }
}

using Cause = http::HttpError::Cause;

// Who is to blame for a verdict that is not "works": the key, or the relay,
// the network or a proxy (then the key is not known to be wrong).
bool blames_the_key(const RelayVerdict& v) { return v.kind == RelayVerdict::Kind::kRefused; }

// Used only for kUnreachable verdicts, where `cause` says which step failed. kOther leaves the
// switch for the general sentence at the end.
std::string unreachable_text(const RelayVerdict& v, std::uint64_t timeout_ms) {
  switch (v.cause) {
    case Cause::kResolve:
      return relay_not_resolved();
    case Cause::kConnect:
      return relay_not_connected();
    case Cause::kTimeout:
      // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1 ms gives 1, so a short
      // limit is never shown as zero seconds.
      return relay_timed_out((timeout_ms + 999) / 1000);
    case Cause::kTls:
      return relay_tls_failed();
    case Cause::kProxy:
      return proxy_failed_for_relay(v.proxy);
    case Cause::kOther:
      break;
  }
  return relay_unreachable();
}

// One sentence per slot, with what to do next; the verdict's texts hold no key.
std::string verdict_text(const RelayVerdict& v, std::size_t model_count, std::uint64_t timeout_ms) {
  const std::string status = "HTTP " + std::to_string(v.status);
  switch (v.kind) {
    case RelayVerdict::Kind::kNoKey:
      return slot_without_key();
    case RelayVerdict::Kind::kWorks:
      // A key that works may still lack some of the slot's models. `model_count` is the number
      // asked about and is used only when none is missing.
      if (v.missing_models.empty()) {
        return key_works(model_count);
      }
      return key_works_models_missing(v.missing_models);
    case RelayVerdict::Kind::kRefused:
      return key_refused(status);
    case RelayVerdict::Kind::kUnreachable:
      return unreachable_text(v, timeout_ms);
    case RelayVerdict::Kind::kBadStatus:
      // Order of the choices: 503 is a server error, 407 is a proxy asking for a login, and the
      // rest, such as 404, get the general status message.
      if (v.status >= 500) {
        return relay_server_error(status);
      }
      if (v.status == 407) return proxy_wants_login(status);
      return relay_bad_status(status);
    case RelayVerdict::Kind::kNotJson:
      return relay_answer_not_json();
    case RelayVerdict::Kind::kNotModelList:
      return relay_answer_not_model_list();
    case RelayVerdict::Kind::kTooLarge:
      // Shifting by 20 turns the limit from bytes into MiB.
      return relay_answer_too_large(relay::kRelayAnswerLimit >> 20);
  }
  return {};
}

int run_check_command(const Subcommand& self, const std::vector<std::string>& args,
                      const relay::RelayCheckOptions& relay_defaults) {
  ParsedArgs parsed = parse_args(args, {"--json"}, {"--timeout"});
  if (auto done = check_args(self, parsed, 0)) return *done;
  // A copy, because `--timeout` changes only this run and the defaults are const. The same value
  // later feeds the timeout message.
  relay::RelayCheckOptions relay = relay_defaults;
  if (auto it = parsed.values.find("--timeout"); it != parsed.values.end()) {
    std::optional<std::uint64_t> ms = positive_milliseconds(it->second);
    if (!ms) return usage_error(self, timeout_not_positive());
    relay.timeout_ms = *ms;
  }

  auto state = opencode::load_state(opencode::system_context());
  if (!state.ok()) return failure(state.error());
  // Probes, verdicts and the state's slots are matched by index below, so all three must keep the
  // same order and there must be no more verdicts than probes or slots.
  const std::vector<relay::RelayProbe> probes = relay::saved_key_probes(*state);
  const auto asked =
      std::count_if(probes.begin(), probes.end(), [](const auto& p) { return p.key; });
  // The notice goes to stderr, and only to a terminal, so redirected output and JSON on stdout
  // stay unmixed. With no key to ask about it is left out.
  if (asked > 0 && stderr_is_terminal()) {
    std::cerr << asking_relay(static_cast<std::size_t>(asked)) << "\n";
  }
  const std::vector<RelayVerdict> verdicts = relay::check_relay(probes, relay);

  std::vector<std::string> refused;
  std::vector<std::string> not_checked;
  nlohmann::ordered_json slots = nlohmann::ordered_json::array();
  std::string text = relay_line(relay.origin) + "\n";
  std::size_t width = 0;
  // The longest label has to be known before the first row is built, since each row is padded to
  // it.
  for (const auto& slot : state->slots) width = std::max(width, slot.label.size());
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const auto& slot = state->slots[i];
    const RelayVerdict& v = verdicts[i];
    const std::string message = verdict_text(v, probes[i].model_ids.size(), relay.timeout_ms);
    // Only a refusal puts a slot in `refused`; other failures say nothing about the key and go to
    // `not_checked`. A verdict that is_failure does not count lands in neither list and leaves the
    // exit status alone.
    if (relay::is_failure(v)) (blames_the_key(v) ? refused : not_checked).push_back(slot.label);
    // Pads to the widest label plus two: with width 9, a 6-byte label gets 9 - 6 + 2 = 5 spaces.
    text += slot.label + std::string(width - slot.label.size() + 2, ' ') + terminal_text(message) +
            "\n";
    nlohmann::ordered_json entry;
    entry["id"] = slot.id;
    entry["label"] = slot.label;
    entry["result"] = result_name(v.kind);
    // Status 0 stands for no HTTP answer and is written as null, so a reader does not take it for
    // a real code.
    entry["status"] = v.status != 0 ? nlohmann::ordered_json(v.status) : nlohmann::ordered_json();
    entry["message"] = message;
    entry["missingModels"] = v.missing_models;
    // The transport's own words, for a bug report; the message says it in Chinese.
    entry["detail"] = v.detail;
    slots.push_back(std::move(entry));
  }

  if (parsed.has("--json")) {
    nlohmann::ordered_json out;
    out["origin"] = relay.origin;
    out["slots"] = std::move(slots);
    print_json(out);
  } else {
    std::cout << text;
  }
  if (refused.empty() && not_checked.empty()) return kExitOk;
  // The report is flushed before the failure is announced, so the slots' rows come out ahead of
  // the closing reason.
  std::cout.flush();
  std::string why;
  // Both groups can be present; refused keys come first, with a line break between the two only
  // when both are there.
  if (!refused.empty()) why += keys_refused(refused);
  if (!not_checked.empty()) {
    if (!why.empty()) why += "\n";
    why += keys_not_checked(not_checked);
  }
  return failure(why);
}

}  // namespace

int run_check_main(const std::vector<std::string>& args, const relay::RelayCheckOptions& relay) {
  static const Subcommand check{"check", nullptr, "", kCheckHelp};
  const int status = run_check_command(check, args, relay);
  std::cout.flush();
  // The flush above brings out write errors still hidden in the buffer. They turn success into
  // failure, but a status that already reports a problem is kept, so its meaning is not lost.
  if (!std::cout && status == kExitOk) {
    std::cerr << stdout_write_failed() << "\n";
    return kExitFailure;
  }
  return status;
}

}  // namespace keyloom::cli
