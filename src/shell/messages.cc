/*
 * Builds the Chinese texts shown to the user by joining fixed wording with details the callers
 * pass in. The functions share no state and insert each detail as it is, so it must already be
 * UTF-8 and fit to display. In the longer texts a blank line separates what happened from what the
 * user can do.
 */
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

// The 4 MiB is part of the wording, so it has to be changed by hand together with the limit it
// reports.
std::string message_too_large_text() {
  return "这次请求的内容超过 4 MiB，Keyloom 没有处理。请检查粘贴的内容是否正确（Key 不会这么长）。";
}

std::string arguments_too_deep_text() { return "这次请求的数据嵌套过深，Keyloom 没有处理。"; }

std::string bridge_script_failed_text(const std::string& reason) {
  return "WebView2 无法加载 Keyloom 的桥接脚本：" + reason + "\n\n请重新启动 Keyloom。";
}

std::string renderer_keeps_ending_text() {
  return "Keyloom 的页面进程在一分钟内反复退出，窗口无法继续显示。\n\n"
         "请关闭其他占用内存较多的程序，然后重新启动 Keyloom。";
}

std::string browser_keeps_ending_text() {
  return "WebView2 的浏览器进程在一分钟内反复退出，窗口无法继续显示。\n\n"
         "请重新启动 Keyloom；如果仍然如此，请修复或重新安装 WebView2 运行时。";
}

// The text offers the two choices in the same words as the button labels below, so change them
// together.
std::string page_busy_text() {
  return "Keyloom 的页面一直没有响应。\n\n可以继续等待，也可以重新加载页面"
         "（已经输入但还没有写入的 Key 会丢失）。";
}

std::string page_busy_wait_button() { return "继续等待"; }
std::string page_busy_reload_button() { return "重新加载"; }

std::string web_view_failed_text(const std::string& reason) {
  return "WebView2 无法创建 Keyloom 的网页视图：" + reason + "\n\n请重新启动 Keyloom。";
}

std::string runtime_failed_text(const std::string& reason) {
  return "WebView2 运行时无法启动：" + reason +
         "\n\n请重新启动 Keyloom；如果仍然如此，请修复或重新安装 WebView2 运行时。";
}

std::string data_folder_failed_text(const std::string& folder, const std::string& reason) {
  return "WebView2 无法使用 Keyloom 的数据文件夹 " + folder + "：" + reason +
         "\n\n请确认当前用户可以在这里新建和写入文件（该位置不能是一个文件），"
         "然后重新启动 Keyloom。";
}

std::string named_runtime_missing_text(const std::string& named_by, const std::string& folder) {
  return named_by + " 指定的文件夹里没有 WebView2 运行时：\n" + folder +
         "\n\n请把它改成一个固定版本 WebView2 运行时的文件夹（里面有 "
         "EBWebView\\x64\\EmbeddedBrowserWebView.dll），"
         "或者删除这个设置以使用已安装的 WebView2 运行时，然后重新启动 Keyloom。";
}

// Starts with a blank line because it is joined to the end of another text.
std::string see_log_text(const std::string& log_file) {
  return "\n\n详细信息已写入日志文件：" + log_file;
}

}  // namespace keyloom::shell
