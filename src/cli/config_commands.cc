// status and apply: the engine's two commands, as the window's bridge calls them.
#include <cstdio>
#include <iostream>

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/key_lines.h"
#include "cli/records.h"
#include "cli/summary.h"
#include "cli/terminal.h"
#include "opencode/config_layers.h"
#include "opencode/engine.h"
#include "opencode/slots.h"

namespace keyloom::cli {

namespace {

// Asks for every slot's key at the terminal, in slot order, without echo.
Result<std::optional<opencode::Keys>> prompt_keys() {
  std::vector<std::string> prompts;
  for (const auto& slot : opencode::slots()) prompts.push_back(std::string(slot.label) + " Key（回车留空）: ");
  auto answers = read_hidden_lines(prompts);
  if (!answers.ok()) return Err(answers.error());
  if (!answers->has_value()) return std::optional<opencode::Keys>();
  opencode::Keys keys;
  for (std::size_t i = 0; i < prompts.size(); ++i) keys[std::string(opencode::slots()[i].id)] = (**answers)[i];
  return std::optional<opencode::Keys>(std::move(keys));
}

bool read_stdin(std::string* out) {
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) out->append(buf, n);
  return std::ferror(stdin) == 0;
}

std::vector<std::string> slot_ids() {
  std::vector<std::string> ids;
  for (const auto& slot : opencode::slots()) ids.emplace_back(slot.id);
  return ids;
}

}  // namespace

int run_status(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {"--json", "--show-keys"});
  if (auto done = check_args(self, parsed, 0)) return *done;

  const opencode::Context ctx = opencode::system_context();
  std::optional<opencode::Document> ours;
  auto state = opencode::load_state(ctx, &ours);
  if (!state.ok()) return failure(state.error());
  auto view = opencode::inspect_config(ctx, ours, opencode::LayerScope::kUserAndProject);
  if (!view.ok()) return failure(view.error());
  const opencode::ConfigState shown = parsed.has("--show-keys") ? *state : masked(*state);
  if (parsed.has("--json")) {
    print_json(status_json(shown, *view));
  } else {
    std::cout << describe_state(shown) << describe_layers(*view);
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
    auto typed = prompt_keys();
    if (!typed.ok()) return failure(typed.error());
    if (!typed->has_value()) return failure("已取消，没有写入任何文件。");
    keys = std::move(**typed);
  } else {
    std::string input;
    if (!read_stdin(&input)) return failure("读取标准输入失败");
    auto read = parse_key_lines(input, slot_ids());
    if (!read.ok()) return usage_error(self, read.error());
    keys = std::move(*read);
  }

  const opencode::Context ctx = opencode::system_context();
  auto result = opencode::apply_config(ctx, keys, opencode::LayerScope::kUserAndProject);
  if (!result.ok()) return failure(result.error());
  if (parsed.has("--json")) {
    print_json(opencode::to_json(*result));
    return 0;
  }
  // The model in effect, over the file just written.
  auto view = opencode::inspect_config(ctx, opencode::LayerScope::kUserAndProject);
  opencode::OpenCodeView shown = view.ok() ? std::move(*view) : opencode::OpenCodeView{};
  shown.overrides = result->overrides;
  std::cout << describe_apply(*result, shown);
  return 0;
}

}  // namespace keyloom::cli
