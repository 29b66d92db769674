// The `update` subcommands: verify runs in keyloom-cli, check in
// keyloom-cli-update.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace keyloom::cli {

// The help text of `update` (both programs show it).
inline constexpr std::string_view kUpdateHelp =
    "用法：keyloom-cli update check [--json] [--timeout 毫秒]\n"
    "      keyloom-cli update verify [--pubkey B64] --signature B64 --version 版本 <文件>\n"
    "\n"
    "  check   和窗口一样询问更新服务是否有新版本（不下载、不安装）\n"
    "  verify  校验更新文件的 minisign 签名和签名版本，与安装前的检查相同\n"
    "\n"
    "各自加 --help 查看详细用法。\n";

// The help text of `update verify`.
inline constexpr std::string_view kVerifyHelp =
    "用法：keyloom-cli update verify [--pubkey B64] --signature B64 --version 版本 <文件>\n"
    "\n"
    "按安装更新前的规则校验文件：minisign 签名必须有效，且签名里的版本必须等于 --version。\n"
    "\n"
    "选项：\n"
    "  --pubkey B64     minisign 公钥文件的 base64，默认为程序内置的更新公钥\n"
    "  --signature B64  签名文件（.minisig）的 base64，即清单里的 signature\n"
    "  --version 版本   清单宣布的版本\n"
    "  -h, --help       显示本帮助\n";

// `update verify` (in keyloom-cli itself).
int run_verify(const Subcommand& self, const std::vector<std::string>& args);

// The program name keyloom-cli starts for `update check`, beside its own executable.
inline constexpr std::string_view kUpdateProgram = "keyloom-cli-update";

// keyloom-cli-update's entry: the words after "update", as UTF-8.
int run_update_main(const std::vector<std::string>& args);

}  // namespace keyloom::cli
