/*
 * Holds fixed Chinese texts; only the help takes a value, the product name, while the command
 * names in it are written out.
 */
#include "lib/messages.h"

namespace keyloom::lib {

std::string program_help(std::string_view product_name) {
  return "用法：keyloom [--version | --help]\n"
         "\n"
         "打开 " +
         std::string(product_name) +
         " 窗口：粘贴中转站的 API Key，一键写好 OpenCode 的配置文件 opencode.json。\n"
         "窗口程序没有别的选项，其他参数不影响它。\n"
         "\n"
         "选项：\n"
         "  --version   显示版本号\n"
         "  -h, --help  显示本帮助\n"
         "\n"
         "在终端里（没有图形界面时）用 keyloom-cli 做同样的事：keyloom-cli --help\n";
}

std::string no_display() {
  return "Keyloom 需要图形界面：没有设置 DISPLAY 或 WAYLAND_DISPLAY，或打不开显示器。"
         "在 SSH 或纯终端里请用 keyloom-cli（keyloom-cli --help）。\n";
}

// Has no line break at the end, unlike the other two, because it is returned as a command's error
// and not printed.
std::string out_of_memory() { return "内存不足，没有完成"; }

}  // namespace keyloom::lib
