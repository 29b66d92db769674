/*
 * Decides from the first argument alone whether the program prints a text and exits or goes on to
 * its window. The two options yield status 0 and a finished text for the caller to print; "x
 * --version" yields nullopt, as an empty list does.
 */
#include "lib/command_line.h"

#include "config/build_settings.h"

namespace keyloom::lib {

std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& first = args.front();
  if (first == "--version") {
    return CommandLineAnswer{
        0, std::string(build::kProductName) + " " + std::string(build::kVersion) + "\n"};
  }
  if (first == "--help" || first == "-h") {
    std::string text =
        "用法：keyloom [--version | --help]\n"
        "\n"
        "打开 " +
        std::string(build::kProductName) +
        " 窗口：粘贴中转站的 API Key，一键写好 OpenCode 的配置文件 opencode.json。\n"
        "窗口程序没有别的选项，其他参数不影响它。\n"
        "\n"
        "选项：\n"
        "  --version   显示版本号\n"
        "  -h, --help  显示本帮助\n"
        "\n"
        "在终端里（没有图形界面时）用 keyloom-cli 做同样的事：keyloom-cli --help\n";
    return CommandLineAnswer{0, std::move(text)};
  }
  return std::nullopt;
}

}  // namespace keyloom::lib
