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
    out.emplace_back("配置文件读不出：" + terminal_text(*state.unreadable));
    return out;
  }
  if (!state.exists) {
    out.emplace_back("还没有配置文件：先运行 keyloom-cli apply");
    return out;
  }
  if (file_broken) {
    out.emplace_back(
        "配置文件不是 OpenCode 能读的 JSON，它会报错、不能启动：运行 keyloom-cli apply "
        "重写它（原文件会先备份）");
  }
  // A file with comments still works in OpenCode; what it holds is judged
  // by the layers below.
  bool any_key = false;
  for (const auto& slot : state.slots) {
    any_key = any_key || slot.saved_key.has_value() || slot.key_holds_reference;
    if (slot.key_holds_reference) out.push_back(key_reference_problem(slot.label));
  }
  if (!any_key && !state.not_strict_json) out.emplace_back("配置文件里没有已保存的 Key");
  bool overridden = false;
  bool breaks = false;
  for (const auto& o : view.overrides) {
    overridden =
        overridden || (opencode::is_problem(o) && o.effect != opencode::Override::Effect::kBreaks);
    breaks = breaks || o.effect == opencode::Override::Effect::kBreaks;
  }
  if (breaks)
    out.emplace_back("有配置层 OpenCode 读不了，它会报错、不能启动：改正上面指出的文件或环境变量");
  if (overridden) out.emplace_back("别的配置层会覆盖或读不出，见上面的注意事项");
  if (view.model.empty()) {
    out.emplace_back("没有设定默认模型");
  } else if (view.model_unusable) {
    out.emplace_back("OpenCode 实际会用的模型 " + terminal_text(view.model_name) +
                     " 用不了（没有可用的 Key、供应商里没有这个模型，或供应商被隐藏）");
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
  std::string out = "备份：" + std::to_string(rotated) + " 份";
  if (newest != nullptr)
    out += "，最新 " + terminal_text(newest->name) + "（" + format_utc(newest->mtime) + "）";
  if (kept > 0) out += "；另存的原设置 " + std::to_string(kept) + " 份";
  return out + "\n";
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
      write_out("结论：OpenCode 会用 Keyloom 写的模型和中转站。\n");
    } else {
      write_out("结论：OpenCode 不会完全按 Keyloom 写的设置工作：\n");
      for (const auto& p : found) write_out("  - " + p + "\n");
    }
  }
  return found.empty() ? kExitOk : kExitFailure;
}

}  // namespace keyloom::cli
