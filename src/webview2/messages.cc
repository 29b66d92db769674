/*
 * Joins fixed Chinese wording with details from the caller, such as a version, a library or a
 * system reason, into UTF-8 texts about a WebView2 runtime that is missing, too old or fails to
 * start. Each call returns its own string and keeps no view of its arguments, so they need only
 * live through the call.
 */
#include "webview2/messages.h"

namespace keyloom::webview2 {

std::string missing_runtime_message(std::string_view download_page) {
  // The adjacent literals merge before + applies, so one side must be a std::string: two bare
  // literals do not add.
  return "找不到 WebView2 运行时（Microsoft Edge WebView2 Runtime），Keyloom 的窗口需要它。\n\n"
         "请打开 Microsoft 的 “WebView2 Runtime” 下载页面，下载并安装 Evergreen 版本，"
         "然后重新启动 Keyloom：\n" +
         std::string(download_page);
}

std::string runtime_too_old_message(std::string_view version, std::string_view minimum,
                                    std::string_view download_page) {
  return "这台电脑上的 WebView2 运行时版本太旧（" + std::string(version) + "），Keyloom 需要 " +
         std::string(minimum) +
         " 或更新的版本。\n\n"
         "请打开 Microsoft 的 “WebView2 Runtime” 下载页面，安装最新的 Evergreen "
         "版本，然后重新启动 Keyloom：\n" +
         std::string(download_page);
}

std::string folder_without_runtime(std::string_view named_by, std::string_view library) {
  return std::string(named_by) + " 指向的文件夹里没有 WebView2 运行时：" + std::string(library) +
         " 不存在";
}

std::string no_runtime_found() {
  // Names the places in the order find_runtime tries them; change both together.
  return "找不到 WebView2 运行时：WEBVIEW2_BROWSER_EXECUTABLE_FOLDER "
         "和管理员策略 BrowserExecutableFolder 都没有设置，注册表里没有已安装的运行时，"
         "程序旁边也没有 WebView2Loader.dll";
}

std::string no_memory_to_start() { return "内存不足，无法启动 WebView2"; }

std::string library_not_loaded(std::string_view library, std::string_view reason) {
  return "无法加载 " + std::string(library) + "：" + std::string(reason);
}

std::string library_lacks_export(std::string_view library, std::string_view export_name) {
  return std::string(library) + " 没有导出 " + std::string(export_name);
}

std::string environment_not_created(std::string_view reason) {
  return "WebView2 无法创建环境：" + std::string(reason);
}

std::string no_local_app_data(std::string_view reason) {
  return "找不到本地应用数据文件夹（LOCALAPPDATA）：" + std::string(reason);
}

}  // namespace keyloom::webview2
