// The dialogs shown when the window cannot start for want of a usable
// WebView2 runtime: none installed, or one too old for the program. Both are
// titled "Error" and say where the runtime comes from. They block until the
// user closes them; never call them inside a WebView2 handler (post first).
// Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace keyloom::webview2 {

inline constexpr const wchar_t* kErrorDialogTitle = L"Error";
inline constexpr const char* kRuntimeDownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

std::wstring missing_runtime_text();
std::wstring runtime_too_old_text(const std::wstring& version);

// Owned by `owner` (the program's window, when it has one), so the dialog
// stays in front of it and the window waits for it.
void show_error_dialog(HWND owner, const std::wstring& text);

}  // namespace keyloom::webview2
