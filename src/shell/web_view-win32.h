// WebView2 parts of the shell (Windows only): one web view per window,
// showing the embedded page through the app scheme and wired to the bridge
// over the web message channel. Every call here runs on the UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/bridge.h"
#include "shell/shell_settings.h"
#include "webview2/com-win32.h"

namespace keyloom::shell {

// The scheme the environment registers and the origin its pages have.
inline constexpr const wchar_t* kAppSchemeWide = L"keyloom";
inline constexpr const char* kAppOrigin = "keyloom://app";

struct WebViewHost {
  const ShellSettings* settings = nullptr;
  const WindowSettings* window = nullptr;
  const Bridge* bridge = nullptr;
  std::string token;
  webview2::ComPtr<webview2::ICoreWebView2Environment> environment;
  webview2::ComPtr<webview2::ICoreWebView2Controller> controller;
  webview2::ComPtr<webview2::ICoreWebView2> view;
  int renderer_failures = 0;
  // The view cannot go on: shows `message` and ends the run. Called inside
  // WebView2 handlers, so it must only post the work.
  std::function<void(std::string message)> fail;
};

// Sets up the view of `controller` (settings, handlers, the bridge script)
// and then navigates it to the window's start page.
Status attach_web_view(WebViewHost& host, webview2::ICoreWebView2Controller* controller);

// Hands a message to the page's bridge script: replies and channel events,
// which the page receives in the order they were posted.
void post_to_page(WebViewHost& host, const std::string& json);

// keyloom://app<path>
std::string app_uri(const std::string& path);

}  // namespace keyloom::shell
