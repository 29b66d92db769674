// The shell on Windows: one Win32 window per window setting, each hosting a
// WebView2 controller that fills its client area. COM is apartment-threaded
// on this (UI) thread; every WebView2 call and callback stays on it, and the
// message loop runs until the last window closes. Dialogs for a failure
// inside a WebView2 handler are posted and shown from the loop.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/wide_text-win32.h"
#include "shell/bridge_script.h"
#include "shell/main_queue.h"
#include "shell/messages.h"
#include "shell/process.h"
#include "shell/shell.h"
#include "shell/web_view-win32.h"
#include "shell/worker_threads.h"
#include "webview2/environment-win32.h"
#include "webview2/missing_runtime-win32.h"
#include "webview2/runtime_search-win32.h"

namespace keyloom::shell {
namespace {

using namespace webview2;  // NOLINT: the WebView2 declarations, in this file only

constexpr const wchar_t* kWindowClass = L"KeyloomWindow";
constexpr UINT kShowFailure = WM_APP + 1;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
// The page's background in the light and the dark theme, painted before the
// page is: no white flash in a dark window.
constexpr COREWEBVIEW2_COLOR kLightBackground{255, 0xf5, 0xf6, 0xfa};
constexpr COREWEBVIEW2_COLOR kDarkBackground{255, 0x0f, 0x12, 0x18};

struct Window;

// What the run shares with its windows; lives until the process ends, as
// worker threads may still hold references when the loop has finished.
struct RunState {
  std::optional<RunError> error;
  bool restart = false;
  std::vector<Window*> windows;
};

struct Window {
  RunState* run = nullptr;
  const WindowSettings* settings = nullptr;
  WebViewHost host;
  HWND hwnd = nullptr;
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  std::wstring failure_dialog;  // shown by kShowFailure
  std::string failure;
};

// Channel events go to the window's page over the same channel as replies,
// from the main loop, in the order they were sent.
class WindowServices : public ShellServices {
 public:
  WindowServices(const ShellSettings& settings, ResourceTable& resources,
                 std::shared_ptr<MainQueue> queue, Window& window)
      : settings_(settings), resources_(resources), queue_(std::move(queue)), window_(window) {}

  const ShellSettings& settings() const override { return settings_; }
  ResourceTable& resources() override { return resources_; }

  void send_to_channel(std::uint64_t id, Json payload) override {
    std::string message = "{\"channel\":" + std::to_string(id) + ",\"payload\":" +
                          payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
    Window* window = &window_;
    queue_->post([window, message = std::move(message)] { post_to_page(window->host, message); });
  }

  void request_restart() override {
    window_.run->restart = true;
    for (Window* w : window_.run->windows) {
      if (w->hwnd != nullptr) PostMessageW(w->hwnd, WM_CLOSE, 0, 0);
    }
  }

 private:
  const ShellSettings& settings_;
  ResourceTable& resources_;
  std::shared_ptr<MainQueue> queue_;
  Window& window_;
};

int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), 96); }

// The outer size of a window whose client area is `width` x `height`
// logical pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExStyle, dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

bool dark_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  RegGetValueW(HKEY_CURRENT_USER,
               L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light == 0;
}

void fail(Window& window, std::wstring dialog, std::string message) {
  if (!window.failure.empty()) return;  // the first failure is the one to show
  window.failure_dialog = std::move(dialog);
  window.failure = std::move(message);
  PostMessageW(window.hwnd, kShowFailure, 0, 0);
}

void fit_controller(Window& window) {
  if (!window.host.controller) return;
  RECT client{};
  GetClientRect(window.hwnd, &client);
  window.host.controller->put_Bounds(client);
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_GETMINMAXINFO: {
      const SIZE minimum =
          outer_size(window->settings->min_width, window->settings->min_height, window->dpi);
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      window->dpi = HIWORD(wparam);
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (window->host.controller) {
        window->host.controller->put_IsVisible(wparam == SIZE_MINIMIZED ? FALSE : TRUE);
        if (wparam != SIZE_MINIMIZED) fit_controller(*window);
      }
      return 0;
    case WM_MOVE:
      if (window->host.controller) window->host.controller->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SETFOCUS:
      if (window->host.controller) {
        window->host.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      }
      return 0;
    case kShowFailure:
      std::fprintf(stderr, "keyloom: %s\n", window->failure.c_str());
      show_error_dialog(window->failure_dialog);
      if (!window->run->error) window->run->error = RunError{false, window->failure};
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (window->host.controller) window->host.controller->Close();
      window->host.view.Reset();
      window->host.controller.Reset();
      window->hwnd = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

Status register_window_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground =
      CreateSolidBrush(dark_theme() ? RGB(0x0f, 0x12, 0x18) : RGB(0xf5, 0xf6, 0xfa));
  window_class.lpszClassName = kWindowClass;
  // The application icon of the program's resources, at the system's sizes.
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(32512));
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(32512), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Err("the window class could not be registered: " + win32::error_text(GetLastError()));
  }
  return OkStatus();
}

// Created hidden where the system would put it, then sized for its
// monitor's DPI and centred on that monitor's work area.
Status create_window(Window& window) {
  const WindowSettings& w = *window.settings;
  const DWORD style = w.resizable ? kStyle : (kStyle & ~(WS_THICKFRAME | WS_MAXIMIZEBOX));
  window.hwnd = CreateWindowExW(kExStyle, kWindowClass, win32::to_wide(w.title).c_str(), style,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, GetModuleHandleW(nullptr), &window);
  if (window.hwnd == nullptr) {
    return Err("the window could not be created: " + win32::error_text(GetLastError()));
  }
  window.dpi = GetDpiForWindow(window.hwnd);
  if (window.dpi == 0) window.dpi = USER_DEFAULT_SCREEN_DPI;
  const SIZE size = outer_size(w.width, w.height, window.dpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window.hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const int x = w.centred ? area.left + (area.right - area.left - size.cx) / 2 : area.left;
  const int y = w.centred ? area.top + (area.bottom - area.top - size.cy) / 2 : area.top;
  SetWindowPos(window.hwnd, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window.hwnd, SW_SHOWNORMAL);
  UpdateWindow(window.hwnd);
  return OkStatus();
}

void attach_controller(Window& window, HRESULT code, ICoreWebView2Controller* controller) {
  if (FAILED(code) || controller == nullptr) {
    fail(window,
         win32::to_wide(web_view_not_created(win32::error_text(static_cast<unsigned long>(code)))),
         "the web view could not be created: " +
             win32::error_text(static_cast<unsigned long>(code)));
    return;
  }
  if (ComPtr<ICoreWebView2Controller2> with_colour;
      SUCCEEDED(controller->QueryInterface(ICoreWebView2Controller2::iid, &with_colour))) {
    with_colour->put_DefaultBackgroundColor(dark_theme() ? kDarkBackground : kLightBackground);
  }
  window.host.controller = controller;
  fit_controller(window);
  controller->put_IsVisible(TRUE);
  if (Status attached = attach_web_view(window.host, controller); !attached) {
    fail(window, win32::to_wide(attached.error()), attached.error());
    return;
  }
  if (GetFocus() == window.hwnd) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void environment_ready(RunState& run, HRESULT code, ICoreWebView2Environment* environment) {
  Window& first = *run.windows.front();
  if (FAILED(code) || environment == nullptr) {
    const std::string reason = win32::error_text(static_cast<unsigned long>(code));
    fail(first,
         means_runtime_missing(code) ? missing_runtime_text()
                                     : win32::to_wide(web_view_not_started(reason)),
         "the WebView2 environment could not be created: " + reason);
    return;
  }
  LPWSTR version = nullptr;
  std::wstring runtime_version;
  if (SUCCEEDED(environment->get_BrowserVersionString(&version)) && version != nullptr) {
    runtime_version = version;
  }
  CoTaskMemFree(version);
  const std::optional<int> order = compare_versions(runtime_version, kMinimumRuntimeVersion);
  if (!order || *order < 0) {
    fail(first, runtime_too_old_text(runtime_version),
         "the WebView2 runtime " + win32::to_utf8(runtime_version) + " is older than " +
             win32::to_utf8(kMinimumRuntimeVersion));
    return;
  }
  for (Window* window : run.windows) {
    window->host.environment = environment;
    auto created = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [window](HRESULT result, ICoreWebView2Controller* controller) {
          attach_controller(*window, result, controller);
          return S_OK;
        });
    const HRESULT hr = environment->CreateCoreWebView2Controller(window->hwnd, created.Get());
    if (FAILED(hr)) attach_controller(*window, hr, nullptr);
  }
}

}  // namespace

void clear_inspector_environment(bool /*keep_automation_server*/) {
  // The runtime reads these itself, whoever loads it: extra browser
  // arguments (a remote debugging port) and the script debugger's pipe would
  // let other programs read the page and the keys typed into it. Deleted,
  // not emptied, so an administrator's policy for them still applies; the
  // loader library would take an empty user-data folder as "beside the exe".
  for (const wchar_t* name :
       {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER",
        L"WEBVIEW2_WAIT_FOR_SCRIPT_DEBUGGER", L"WEBVIEW2_USER_DATA_FOLDER"}) {
    SetEnvironmentVariableW(name, nullptr);
  }
}

std::optional<RunError> ShellBuilder::run(ShellSettings settings) {
  clear_inspector_environment(options_.automation);
  // The manifest asks for this too; a process started without it still
  // gets sharp text and sizes that follow each monitor.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return RunError{false, "COM could not be started on the window's thread"};
  }
  if (settings.windows.empty()) return RunError{false, "no window is configured"};

  Result<RuntimeChoice> runtime = find_runtime(system_search_inputs());
  if (!runtime) {
    show_error_dialog(missing_runtime_text());
    return RunError{false, runtime.error()};
  }
  Result<std::wstring> data_folder = user_data_folder(settings.identity.identifier);
  if (!data_folder) return RunError{false, data_folder.error()};
  if (Status registered = register_window_class(); !registered) {
    return RunError{false, registered.error()};
  }

  auto* registry = new OperationRegistry();
  register_builtin_operations(*registry);
  for (auto& facility : facilities_) facility->register_operations(*registry);
  auto* resources = new ResourceTable();
  auto* shell_settings = new ShellSettings(std::move(settings));
  auto* run = new RunState();
  auto* workers = new WorkerThreads();
  std::shared_ptr<MainQueue> queue = MainQueue::create();
  Result<std::string> bridge_token = new_bridge_token();
  if (!bridge_token) return RunError{false, bridge_token.error()};
  const std::string token = std::move(*bridge_token);

  for (const WindowSettings& w : shell_settings->windows) {
    auto* window = new Window();
    window->run = run;
    window->settings = &w;
    auto* services = new WindowServices(*shell_settings, *resources, queue, *window);
    window->host.settings = shell_settings;
    window->host.window = &w;
    window->host.token = token;
    window->host.bridge =
        new Bridge(BridgeDeps{token, registry, &shell_settings->permissions, commands_, services,
                              [workers](Task task) { return workers->start(std::move(task)); },
                              [queue](Task task) { queue->post(std::move(task)); }});
    window->host.fail = [window](std::string message) {
      fail(*window, win32::to_wide(message), message);
    };
    run->windows.push_back(window);
    if (Status created = create_window(*window); !created) {
      return RunError{false, created.error()};
    }
  }

  ComPtr<ICoreWebView2EnvironmentOptions> options =
      make_environment_options(kAppSchemeWide, win32::to_wide(kAppOrigin));
  auto ready = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [run](HRESULT code, ICoreWebView2Environment* environment) {
        environment_ready(*run, code, environment);
        return S_OK;
      });
  Result<Ok, StartFailure> started =
      start_environment(*runtime, *data_folder, options.Get(), ready.Get());
  if (!started) {
    show_error_dialog(started.failure().runtime_missing ? missing_runtime_text()
                                                        : win32::to_wide(started.error()));
    return RunError{false, started.error()};
  }

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (run->error) return run->error;
  if (run->restart) {
    Status s = exec_self();
    return RunError{false, s.error()};
  }
  return std::nullopt;
}

}  // namespace keyloom::shell
