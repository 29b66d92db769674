// update check: the updater's check, for looking at what the window would
// offer. It lives in its own program, keyloom-cli-update, which `keyloom-cli
// update check` starts: the HTTP client's libraries take several milliseconds
// to load, and the other commands (update verify among them) should not pay
// for them.
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/terminal_text.h"
#include "cli/update_group.h"
#include "config/build_settings.h"
#include "updater/settings.h"
#include "updater/update_check.h"

namespace keyloom::cli {

namespace {

// Release notes keep their own line breaks; every other control in them is shown.
std::string notes_text(std::string_view notes) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = notes.find('\n', from);
    std::string_view line = notes.substr(from, end == std::string_view::npos ? end : end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += terminal_text(line);
    if (end == std::string_view::npos) return out;
    out += '\n';
    from = end + 1;
  }
}

constexpr std::string_view kCheckHelp =
    "用法：keyloom-cli update check [--json] [--timeout 毫秒]\n"
    "\n"
    "和窗口一样向更新服务询问是否有新版本（不下载、不安装）。\n"
    "\n"
    "选项：\n"
    "  --json          以 JSON 输出；没有新版本时输出 null\n"
    "  --timeout 毫秒  每个请求的时间上限，默认 20000\n"
    "  -h, --help      显示本帮助\n";

int run_update_check(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {"--json"}, {"--timeout"});
  if (auto done = check_args(self, parsed, 0)) return *done;

  updater::CheckOptions options;
  options.timeout_ms = 20000;
  if (auto it = parsed.values.find("--timeout"); it != parsed.values.end()) {
    std::uint64_t ms = 0;
    std::size_t used = 0;
    try {
      ms = std::stoull(it->second, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != it->second.size() || it->second[0] == '-' || ms == 0) {
      return usage_error(self, "--timeout 需要一个正整数（毫秒）");
    }
    options.timeout_ms = ms;
  }

  auto settings = updater::validate_settings(updater::builtin_update_settings());
  if (!settings.ok()) return failure(settings.error());
  auto update = updater::check_for_update(*settings, options);
  if (!update.ok()) return failure(update.error());

  if (parsed.has("--json")) {
    if (!update->has_value()) {
      print_json(nullptr);
    } else {
      nlohmann::ordered_json handle = updater::handle_json(**update, 0);
      handle.erase("rid");  // a window-side resource id; meaningless here
      print_json(handle);
    }
  } else if (!update->has_value()) {
    std::cout << "已是最新版本（" << build::kVersion << "）。\n";
  } else {
    const updater::Update& u = **update;
    std::cout << "发现新版本 " << terminal_text(u.version) << "（当前 " << u.current_version
              << "）";
    if (u.date) std::cout << "，发布于 " << terminal_text(*u.date);
    std::cout << "\n";
    if (u.body && !u.body->empty()) std::cout << "\n" << notes_text(*u.body) << "\n";
  }
  return 0;
}

}  // namespace

int run_update_main(const std::vector<std::string>& args) {
  static const Subcommand update{"update", nullptr, "", kUpdateHelp};
  static const Subcommand check{"update check", run_update_check, "检查是否有新版本", kCheckHelp};
  if (args.empty() || args.front() != "check") return usage_error(update, "不认识的 update 子命令");
  return run_update_check(check, std::vector<std::string>(args.begin() + 1, args.end()));
}

}  // namespace keyloom::cli
