// WebView2 parts of the shell (Windows only): one web view per window,
// showing the embedded page through the app scheme and wired to the bridge
// over the web message channel. Every call here runs on the UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/bridge.h"
#include "shell/renderer_watch.h"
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
  RendererWatch renderer;
  // Called inside WebView2 handlers, so each must only post the work:
  // the view cannot go on (shows `message` and ends the run);
  std::function<void(std::string message)> fail;
  // the page has stayed busy: ask the user whether to wait or reload;
  std::function<void()> ask_busy;
  // the browser process has gone: start the runtime and the views again.
  std::function<void()> restart_browser;
};

// Whether the window this view belonged to has closed: every handler and
// completion that arrives afterwards returns without touching it.
inline bool gone(const WebViewHost& host) { return !host.view; }

// Sets up the view of `controller` (settings, handlers, the bridge script)
// and then navigates it to the window's start page.
Status attach_web_view(WebViewHost& host, webview2::ICoreWebView2Controller* controller);

// Hands a message to the page's bridge script: replies and channel events,
// which the page receives in the order they were posted.
void post_to_page(WebViewHost& host, const std::string& json);

// keyloom://app<path>
std::string app_uri(const std::string& path);

}  // namespace keyloom::shell
