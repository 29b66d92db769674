// status and apply: the engine's two commands, as the window's bridge calls them.
#include <cstdio>

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/key_lines.h"
#include "cli/key_prompt.h"
#include "cli/messages.h"
#include "cli/records.h"
#include "cli/status_preamble.h"
#include "cli/summary.h"
#include "cli/terminal.h"
#include "opencode/config_layers.h"
#include "opencode/engine.h"
#include "opencode/engine_json.h"

namespace keyloom::cli {

namespace {

// Standard input holds at most three short lines; anything far larger is
// not meant for this command.
constexpr std::size_t kStdinLimit = 1 << 20;

// The two failures are kept apart because `run_apply` answers them differently: a failed read
// exits 1, too much input is a usage error and exits 2.
enum class StdinRead { kOk, kFailed, kTooLarge };

StdinRead read_stdin(std::string* out) {
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
    // Checked before appending, so `out` never grows past the limit; exactly 1,048,576 bytes still
    // pass, one more does not.
    if (out->size() + n > kStdinLimit) return StdinRead::kTooLarge;
    out->append(buf, n);
  }
  // `fread` returns 0 both at the end of input and on an error; only `ferror` tells them apart.
  return std::ferror(stdin) == 0 ? StdinRead::kOk : StdinRead::kFailed;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

}  // namespace

int run_status(const Subcommand& self, const std::vector<std::string>& args) {
  StatusInput input;
  if (auto done = status_preamble(self, args, {"--json", "--show-keys"}, &input)) return *done;
  const ParsedArgs& parsed = input.parsed;
  const opencode::ConfigState& state = input.read.state;
  const opencode::OpenCodeView& view = input.read.view;
  // Both output forms below print this copy, so --show-keys governs the JSON as well as the text.
  const opencode::ConfigState shown = parsed.has("--show-keys") ? state : masked(state);
  if (parsed.has("--json")) {
    print_json(status_json(shown, view));
  } else {
    write_out(describe_state(shown) + describe_layers(view));
  }
  return 0;
}

// Gathers one key map, from the prompt on a terminal or from key lines on standard input
// otherwise, and hands it to `apply_config`. Each failure on the way returns before that call.
int run_apply(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {"--json"});
  if (parsed.help) return print_help(self);
  // Tested ahead of `check_args` so that a positional argument gets its own message, not the
  // general one for extra arguments.
  if (!parsed.positional.empty()) {
    return usage_error(self, keys_on_command_line());
  }
  if (auto done = check_args(self, parsed, 0)) return *done;

  // The saved keys, as the engine reads them: Enter at the prompt keeps
  // them, and so does a slot that standard input does not name.
  const opencode::Context ctx = opencode::system_context();
  auto state = opencode::load_state(ctx);
  if (!state.ok()) return failure(state.error());
  opencode::Keys keys;
  if (stdin_is_terminal()) {
    auto typed = prompt_keys(*state);
    if (!typed.ok()) return failure(typed.error());
    // Two layers: the Result fails when prompting failed, while an empty optional inside it means
    // the user cancelled. Both exit 1, and past this line `**typed` is sure to hold keys.
    if (!typed->has_value()) return failure(cancelled_nothing_written());
    keys = std::move(**typed);
  } else {
    std::string input;
    switch (read_stdin(&input)) {
      case StdinRead::kOk:
        break;
      case StdinRead::kFailed:
        return failure(stdin_read_failed());
      case StdinRead::kTooLarge:
        return usage_error(self, stdin_too_large());
    }
    KeyLines read = parse_key_lines(input);
    // Input that is unreadable as a whole is a usage error (exit 2); problems in readable input
    // exit 1. All problems are shown together, one to a line, and none of the keys are used.
    if (read.unreadable) return usage_error(self, join_lines(read.problems));
    if (!read.problems.empty()) return failure(join_lines(read.problems));
    keys = std::move(read.keys);
    for (const auto& slot : state->slots) {
      // Only fills gaps: a slot already in `keys` keeps what the input gave it. With keys saved
      // for two slots and input naming the first, the first is replaced and the second keeps its
      // saved key.
      if (slot.saved_key && keys.count(slot.id) == 0) keys[slot.id] = *slot.saved_key;
    }
  }

  auto result = opencode::apply_config(ctx, keys, opencode::LayerScope::kUserAndProject);
  if (!result.ok()) return failure(result.error());
  if (parsed.has("--json")) {
    print_json(opencode::to_json(*result));
    return 0;
  }
  write_out(describe_apply(*result));
  return 0;
}

}  // namespace keyloom::cli
