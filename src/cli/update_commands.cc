// update check / update verify: the updater's check and its signature rule,
// for release engineering and for looking at what the window would offer.
// They live in their own program, keyloom-cli-update, which `keyloom-cli
// update` starts: the HTTP client's libraries take several milliseconds to
// load, and `apply` and `status` should not pay for them.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/update_group.h"
#include "config/build_settings.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"
#include "updater/check.h"
#include "updater/settings.h"
#include "updater/signature.h"

namespace keyloom::cli {

namespace {

constexpr std::string_view kCheckHelp =
    "用法：keyloom-cli update check [--json] [--timeout 毫秒]\n"
    "\n"
    "和窗口一样向更新服务询问是否有新版本（不下载、不安装）。\n"
    "\n"
    "选项：\n"
    "  --json          以 JSON 输出；没有新版本时输出 null\n"
    "  --timeout 毫秒  每个请求的时间上限，默认 20000\n"
    "  -h, --help      显示本帮助\n";

constexpr std::string_view kVerifyHelp =
    "用法：keyloom-cli update verify [--pubkey B64] --signature B64 --version 版本 <文件>\n"
    "\n"
    "按安装更新前的规则校验文件：minisign 签名必须有效，且签名里的版本必须等于 --version。\n"
    "\n"
    "选项：\n"
    "  --pubkey B64     minisign 公钥文件的 base64，默认为程序内置的更新公钥\n"
    "  --signature B64  签名文件（.sig）的 base64，即清单里的 signature\n"
    "  --version 版本   清单宣布的版本\n"
    "  -h, --help       显示本帮助\n";

int run_check(const Subcommand& self, const std::vector<std::string>& args) {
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
    std::cout << "发现新版本 " << u.version << "（当前 " << u.current_version << "）";
    if (u.date) std::cout << "，发布于 " << *u.date;
    std::cout << "\n";
    if (u.body && !u.body->empty()) std::cout << "\n" << *u.body << "\n";
  }
  return 0;
}

int run_verify(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {}, {"--pubkey", "--signature", "--version"});
  if (auto done = check_args(self, parsed, 1)) return *done;
  if (!parsed.values.count("--signature")) return usage_error(self, "缺少 --signature");
  if (!parsed.values.count("--version")) return usage_error(self, "缺少 --version");
  if (parsed.positional.empty()) return usage_error(self, "缺少要校验的文件");

  const std::string& path = parsed.positional.front();
  std::string bytes;
  if (std::error_code ec = real_file_system().read_file(path_from_utf8(path), &bytes)) {
    return failure("读取 " + path + " 失败：" + error_text(ec));
  }

  auto pubkey = parsed.values.find("--pubkey");
  const std::string& version = parsed.values.at("--version");
  Status verified = updater::verify_update(
      bytes, parsed.values.at("--signature"),
      pubkey != parsed.values.end() ? std::string_view(pubkey->second) : build::kUpdatePubkey, version,
      /*require_signed_version=*/true);
  if (!verified.ok()) return failure(verified.error());
  std::cout << "OK：" << path << " 的签名有效，签名版本 " << version << "\n";
  return 0;
}

const std::array kUpdateSubcommands = {
    Subcommand{"update check", run_check, "检查是否有新版本", kCheckHelp},
    Subcommand{"update verify", run_verify, "校验更新文件的签名和签名版本", kVerifyHelp},
};

}  // namespace

int run_update_group(const Subcommand& self, const std::vector<std::string>& args) {
  if (args.empty()) return usage_error(self, "缺少 check 或 verify");
  if (args.front() == "--help" || args.front() == "-h") return print_help(self);
  for (const auto& command : kUpdateSubcommands) {
    if (command.name.substr(command.name.find(' ') + 1) == args.front()) {
      return command.run(command, std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }
  return usage_error(self, "不认识的 update 子命令");
}

int run_update_main(const std::vector<std::string>& args) {
  static const Subcommand update{"update", run_update_group, "", kUpdateHelp};
  return run_update_group(update, args);
}

}  // namespace keyloom::cli
