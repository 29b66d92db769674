#include "shell/messages.h"

namespace keyloom::shell {

std::string open_url_failure(const std::string& detail) {
  return "系统没能用默认浏览器打开它：请检查默认浏览器的设置，或把网址复制到浏览器里打开（" +
         detail + "）";
}

std::string item_gone(const std::string& detail) {
  return "文件已经不在了，可能被移走或删除了（" + detail + "）";
}

std::string reveal_failure(const std::string& detail) {
  return "系统没能打开文件管理器：请检查默认文件管理器的设置（" + detail + "）";
}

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
