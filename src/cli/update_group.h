// The `update` subcommands (check, verify), built into keyloom-cli-update.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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


// The program name keyloom-cli starts for `update`, beside its own executable.
inline constexpr std::string_view kUpdateProgram = "keyloom-cli-update";

// keyloom-cli-update's entry: the words after "update", as UTF-8.
int run_update_main(const std::vector<std::string>& args);

}  // namespace keyloom::cli
