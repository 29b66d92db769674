#include "webview2/missing_runtime-win32.h"

#include <windows.h>

#include "platform/win32_text.h"
#include "webview2/runtime_search-win32.h"

namespace keyloom::webview2 {

std::wstring missing_runtime_text() {
  return win32::to_wide(
      std::string(
          "找不到 WebView2 运行时（Microsoft Edge WebView2 Runtime），Keyloom 的窗口需要它。\n\n"
          "请打开 Microsoft 的 “WebView2 Runtime” 下载页面，下载并安装 Evergreen 版本，"
          "然后重新启动 Keyloom：\n") +
      kRuntimeDownloadPage);
}

std::wstring runtime_too_old_text(const std::wstring& version) {
  return win32::to_wide(std::string("这台电脑上的 WebView2 运行时版本太旧（") +
                        win32::to_utf8(version) + "），Keyloom 需要 " +
                        win32::to_utf8(kMinimumRuntimeVersion) +
                        " 或更新的版本。\n\n"
                        "请打开 Microsoft 的 “WebView2 Runtime” 下载页面，安装最新的 Evergreen "
                        "版本，然后重新启动 Keyloom：\n" +
                        kRuntimeDownloadPage);
}

void show_error_dialog(HWND owner, const std::wstring& text) {
  MessageBoxW(owner != nullptr && IsWindow(owner) ? owner : nullptr, text.c_str(),
              kErrorDialogTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace keyloom::webview2
