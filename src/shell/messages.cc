#include "shell/messages.h"

namespace keyloom::shell {

std::string page_process_failed_again() {
  return "Keyloom 的页面进程再次停止工作，窗口无法继续显示。";
}

std::string browser_process_exited() { return "WebView2 的浏览器进程意外退出，窗口无法继续显示。"; }

std::string bridge_script_not_loaded(std::string_view reason) {
  return "WebView2 无法加载 Keyloom 的桥接脚本：" + std::string(reason);
}

std::string web_view_not_created(std::string_view reason) {
  return "WebView2 无法创建 Keyloom 的网页视图：" + std::string(reason);
}

std::string web_view_not_started(std::string_view reason) {
  return "WebView2 无法启动：" + std::string(reason);
}

}  // namespace keyloom::shell
