/*
 * Turns the UTF-8 messages into UTF-16 for Windows and shows a text in a modal error box.
 */
#include "webview2/missing_runtime-win32.h"

#include <windows.h>

#include "platform/win32/wide_text-win32.h"
#include "webview2/messages.h"
#include "webview2/runtime_search-win32.h"

namespace keyloom::webview2 {

std::wstring missing_runtime_text() {
  return win32::to_wide(missing_runtime_message(kRuntimeDownloadPage));
}

std::wstring runtime_too_old_text(const std::wstring& version) {
  return win32::to_wide(runtime_too_old_message(
      win32::to_utf8(version), win32::to_utf8(kMinimumRuntimeVersion), kRuntimeDownloadPage));
}

void show_error_dialog(HWND owner, const std::wstring& text) {
  // An owner that is null or already destroyed becomes no owner: MessageBoxW fails on an invalid
  // handle, and the user would see nothing.
  MessageBoxW(owner != nullptr && IsWindow(owner) ? owner : nullptr, text.c_str(),
              kErrorDialogTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace keyloom::webview2
