// GTK/WebKit parts of the shell (Linux only): the web context that serves the
// embedded page, and one web view per window wired to the bridge.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/bridge.h"
#include "shell/main_queue.h"
#include "shell/shell_settings.h"

namespace keyloom::shell {

// Shared by every window; outlives the event loop.
struct Runtime {
  const ShellSettings* settings = nullptr;
  std::string bridge_token;
  std::shared_ptr<MainQueue> queue;
  bool automation = false;
  WebKitWebView* automation_view = nullptr;  // handed to a WebDriver session
};

// The context with the app scheme, the sandbox and (test builds) automation.
WebKitWebContext* create_web_context(Runtime& runtime);

// A web view showing `window.page`, with the bridge script and a message
// handler that passes messages to `bridge`, sent by `window.label`.
WebKitWebView* create_web_view(Runtime& runtime, WebKitWebContext* context,
                               const WindowSettings& window, const Bridge* bridge);

// keyloom://app<path>
std::string app_uri(const std::string& path);

}  // namespace keyloom::shell
