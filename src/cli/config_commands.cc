// status and apply: the engine's two commands, as the window's bridge calls them.
#include <cstdio>

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/key_lines.h"
#include "cli/key_prompt.h"
#include "cli/records.h"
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

enum class StdinRead { kOk, kFailed, kTooLarge };

StdinRead read_stdin(std::string* out) {
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
    if (out->size() + n > kStdinLimit) return StdinRead::kTooLarge;
    out->append(buf, n);
  }
  return std::ferror(stdin) == 0 ? StdinRead::kOk : StdinRead::kFailed;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

}  // namespace

int run_status(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {"--json", "--show-keys"});
  if (auto done = check_args(self, parsed, 0)) return *done;

  const opencode::Context ctx = opencode::system_context();
  Result<StatusRead> read = read_status(ctx);
  if (!read.ok()) return failure(read.error());
  const opencode::ConfigState& state = read->state;
  const opencode::OpenCodeView& view = read->view;
  const opencode::ConfigState shown = parsed.has("--show-keys") ? state : masked(state);
  if (parsed.has("--json")) {
    print_json(status_json(shown, view));
  } else {
    write_out(describe_state(shown) + describe_layers(view));
  }
  return 0;
}

int run_apply(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {"--json"});
  if (parsed.help) return print_help(self);
  if (!parsed.positional.empty()) {
    return usage_error(self, "Key 不能写在命令行参数里（会出现在进程列表中），请从标准输入提供");
  }
  if (auto done = check_args(self, parsed, 0)) return *done;

  opencode::Keys keys;
  if (stdin_is_terminal()) {
    // The saved keys, as the engine reads them, so that Enter keeps them.
    auto state = opencode::load_state(opencode::system_context());
    if (!state.ok()) return failure(state.error());
    auto typed = prompt_keys(*state);
    if (!typed.ok()) return failure(typed.error());
    if (!typed->has_value()) return failure("已取消，没有写入任何文件。");
    keys = std::move(**typed);
  } else {
    std::string input;
    switch (read_stdin(&input)) {
      case StdinRead::kOk:
        break;
      case StdinRead::kFailed:
        return failure("读取标准输入失败");
      case StdinRead::kTooLarge:
        return usage_error(self, "标准输入超过 1 MiB，不像是 Key 的列表");
    }
    KeyLines read = parse_key_lines(input);
    if (read.unreadable) return usage_error(self, join_lines(read.problems));
    if (!read.problems.empty()) return failure(join_lines(read.problems));
    keys = std::move(read.keys);
  }

  const opencode::Context ctx = opencode::system_context();
  auto result = opencode::apply_config(ctx, keys, opencode::LayerScope::kUserAndProject);
  if (!result.ok()) return failure(result.error());
  if (parsed.has("--json")) {
    print_json(opencode::to_json(*result));
    return 0;
  }
  // The model in effect over the file just written is shown only beside the
  // layers that override it; without any, reading every layer again would
  // double the command's work for nothing.
  opencode::OpenCodeView shown;
  if (!result->overrides.empty()) {
    auto view = opencode::inspect_config(ctx, opencode::LayerScope::kUserAndProject);
    if (view.ok()) shown = std::move(*view);
  }
  shown.overrides = result->overrides;
  write_out(describe_apply(*result, shown));
  return 0;
}

}  // namespace keyloom::cli
