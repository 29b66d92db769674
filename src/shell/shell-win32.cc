// The shell on Windows: one Win32 window per window setting, each hosting a
// WebView2 controller that fills its client area. COM is apartment-threaded
// on this (UI) thread; every WebView2 call and callback stays on it, and the
// message loop runs until the last window closes. Dialogs for a failure
// inside a WebView2 handler are posted and shown from the loop, owned by the
// window; their facts also go to the log file, as the program has no console.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/processes/process_exit.h"
#include "platform/system/environment.h"
#include "platform/system/log_folder.h"
#include "platform/win32/wide_text-win32.h"
#include "shell/bridge_script.h"
#include "shell/log_file.h"
#include "shell/main_queue.h"
#include "shell/messages.h"
#include "shell/process.h"
#include "shell/shell.h"
#include "shell/single_instance-win32.h"
#include "shell/web_view-win32.h"
#include "shell/window_frame-win32.h"
#include "shell/worker_threads.h"
#include "webview2/environment-win32.h"
#include "webview2/missing_runtime-win32.h"
#include "webview2/runtime_search-win32.h"

namespace keyloom::shell {
namespace {

using namespace webview2;  // NOLINT: the WebView2 declarations, in this file only

constexpr UINT kShowFailure = WM_APP + 1;
constexpr UINT kAskBusy = WM_APP + 2;
constexpr UINT kRestartBrowser = WM_APP + 3;

struct ShellState;

struct Window {
  ShellState* state = nullptr;
  const WindowSettings* settings = nullptr;
  WebViewHost host;
  HWND hwnd = nullptr;
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  WindowColours colours;
  HBRUSH light = nullptr;  // made once, kept for the process
  HBRUSH dark = nullptr;
  std::wstring failure_dialog;  // shown by kShowFailure
  std::string failure;
};

class WindowServices;

// The run's long-lived objects, made once and never destroyed: worker
// threads and posted tasks may still reach them when the loop has ended,
// and an early return leaks nothing that a later one would have freed.
struct ShellState {
  explicit ShellState(ShellSettings s) : settings(std::move(s)) {}

  ShellSettings settings;
  OperationRegistry registry;
  ResourceTable resources;
  WorkerThreads workers;
  std::shared_ptr<MainQueue> queue = MainQueue::create();
  std::vector<std::unique_ptr<Window>> windows;
  std::vector<std::unique_ptr<WindowServices>> services;
  std::vector<std::unique_ptr<Bridge>> bridges;
  std::unique_ptr<SingleInstance> instance;
  std::unique_ptr<LogFile> log;
  RuntimeChoice runtime;
  std::wstring data_folder;
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  PerMinuteBound browser_restarts{kRestartsPerMinute};
  std::optional<RunError> error;
  bool restart = false;
};

ShellState& make_shell_state(ShellSettings settings) {
  static ShellState* const state = new ShellState(std::move(settings));
  return *state;
}

void log_line(ShellState& state, const std::string& line) {
  if (state.log) state.log->write(line);
}

// The dialog's text, with where the log holds the same facts.
std::wstring dialog_text(ShellState& state, const std::string& text) {
  std::string full = text;
  if (state.log) full += see_log_text(win32::to_utf8(state.log->path().native()));
  return win32::to_wide(full);
}

void show_failure_now(ShellState& state, HWND owner, const std::string& dialog,
                      const std::string& detail) {
  log_line(state, "error: " + detail);
  show_error_dialog(owner, dialog_text(state, dialog));
}

// Channel events go to the window's page over the same channel as replies,
// from the main loop, in the order they were sent.
class WindowServices : public ShellServices {
 public:
  WindowServices(ShellState& state, Window& window) : state_(state), window_(window) {}

  const ShellSettings& settings() const override { return state_.settings; }
  ResourceTable& resources() override { return state_.resources; }

  void send_to_channel(std::uint64_t id, Json payload) override {
    std::string message = "{\"channel\":" + std::to_string(id) + ",\"payload\":" +
                          payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
    Window* window = &window_;
    state_.queue->post(
        [window, message = std::move(message)] { post_to_page(window->host, message); });
  }

  void request_restart() override {
    state_.restart = true;
    close_all();
  }

  // The installer replaces the program's files once it has gone: the views
  // close and the loop ends in order, then the program returns from run.
  void end_for_update() override {
    ShellState* state = &state_;
    state_.queue->post([state] {
      log_line(*state, "the update's installer runs; the window closes");
      for (auto& w : state->windows) {
        if (w->hwnd != nullptr) PostMessageW(w->hwnd, WM_CLOSE, 0, 0);
      }
    });
  }

 private:
  void close_all() {
    for (auto& w : state_.windows) {
      if (w->hwnd != nullptr) PostMessageW(w->hwnd, WM_CLOSE, 0, 0);
    }
  }

  ShellState& state_;
  Window& window_;
};

void fail(Window& window, std::string dialog, std::string detail) {
  if (!window.failure.empty() || window.hwnd == nullptr) return;  // the first one is shown
  window.failure_dialog = win32::to_wide(dialog);
  window.failure = std::move(detail);
  PostMessageW(window.hwnd, kShowFailure, 0, 0);
}

void fit_controller(Window& window) {
  // Sizes can arrive before the controller does; attach_controller calls this again once it has
  // stored one.
  if (!window.host.controller) return;
  RECT client{};
  GetClientRect(window.hwnd, &client);
  window.host.controller->put_Bounds(client);
}

// The title bar, the frame's background and the view's first paint in the
// settings' colour for the system's theme.
void apply_theme(Window& window) {
  const bool dark = dark_theme();
  apply_title_bar_theme(window.hwnd, dark);
  const std::optional<COLORREF> colour = dark ? window.colours.dark : window.colours.light;
  if (colour && window.host.controller) {
    if (auto with_colour = query<ICoreWebView2Controller2>(window.host.controller.Get())) {
      with_colour->put_DefaultBackgroundColor(web_view_colour(*colour));
    }
  }
  InvalidateRect(window.hwnd, nullptr, TRUE);
}

// Wait or reload, asked from the loop: a busy page keeps what the user typed
// unless they choose otherwise.
void ask_busy(Window& window) {
  if (window.host.view == nullptr) return;
  const std::wstring text = win32::to_wide(page_busy_text());
  const std::wstring wait = win32::to_wide(page_busy_wait_button());
  const std::wstring reload = win32::to_wide(page_busy_reload_button());
  const TASKDIALOG_BUTTON buttons[] = {{IDRETRY, reload.c_str()}, {IDCANCEL, wait.c_str()}};
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof dialog;
  dialog.hwndParent = window.hwnd;
  dialog.pszWindowTitle = L"Keyloom";
  dialog.pszMainIcon = TD_WARNING_ICON;
  dialog.pszContent = text.c_str();
  dialog.pButtons = buttons;
  dialog.cButtons = 2;
  dialog.nDefaultButton = IDCANCEL;
  int chosen = IDCANCEL;
  if (FAILED(TaskDialogIndirect(&dialog, &chosen, nullptr, nullptr))) {
    chosen = MessageBoxW(window.hwnd, text.c_str(), L"Keyloom",
                         MB_RETRYCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
  }
  log_line(*window.state, chosen == IDRETRY ? "the page stayed busy; the user reloaded it"
                                            : "the page stayed busy; the user waited");
  window.host.renderer.answered(WatchClock::now());
  if (chosen == IDRETRY && window.host.view) window.host.view->Reload();
}

void start_views(ShellState& state);

// The browser process took every view with it: all are made again, a few
// times a minute at most.
void restart_browser(ShellState& state, Window& reporting) {
  if (!state.browser_restarts.allow(WatchClock::now())) {
    fail(reporting, browser_keeps_ending_text(), "the WebView2 browser process keeps ending");
    return;
  }
  log_line(state, "the WebView2 browser process ended; the web views are made again");
  for (auto& w : state.windows) {
    if (w->host.controller) w->host.controller->Close();
    w->host.view.Reset();
    w->host.controller.Reset();
    w->host.environment.Reset();
  }
  start_views(state);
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
    case WM_ERASEBKGND: {
      HBRUSH brush = dark_theme() ? window->dark : window->light;
      if (brush == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
      RECT client{};
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
      return 1;
    }
    case WM_SETTINGCHANGE:
      if (is_theme_change(lparam)) apply_theme(*window);
      return 0;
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
    case kShowFailure: {
      ShellState& state = *window->state;
      show_failure_now(state, hwnd, win32::to_utf8(window->failure_dialog), window->failure);
      if (!state.error) state.error = RunError{false, window->failure};
      DestroyWindow(hwnd);
      return 0;
    }
    case kAskBusy:
      ask_busy(*window);
      return 0;
    case kRestartBrowser:
      restart_browser(*window->state, *window);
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

void attach_controller(Window& window, HRESULT code, ICoreWebView2Controller* controller) {
  if (window.hwnd == nullptr) {
    // The window closed while the view was being made: nothing to show it in.
    if (SUCCEEDED(code) && controller != nullptr) controller->Close();
    return;
  }
  if (FAILED(code) || controller == nullptr) {
    const std::string reason = win32::hresult_text(code);
    fail(window, web_view_failed_text(reason), "the web view could not be created: " + reason);
    return;
  }
  window.host.controller = controller;
  apply_theme(window);
  fit_controller(window);
  controller->put_IsVisible(TRUE);
  if (Status attached = attach_web_view(window.host, controller); !attached) {
    fail(window, attached.error(), attached.error());
    return;
  }
  if (GetFocus() == window.hwnd) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// The text for a runtime that would not start: a missing one says where it
// comes from, a folder the user cannot write says which, others the code.
std::string start_failure_text(const ShellState& state, long code, const std::string& reason) {
  if (means_runtime_missing(code)) return win32::to_utf8(missing_runtime_text());
  if (code == E_ACCESSDENIED || code == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) ||
      code == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) {
    return data_folder_failed_text(win32::to_utf8(state.data_folder), reason);
  }
  return runtime_failed_text(reason);
}

Window* first_open(ShellState& state) {
  for (auto& w : state.windows) {
    if (w->hwnd != nullptr) return w.get();
  }
  return nullptr;
}

void environment_ready(ShellState& state, HRESULT code, ICoreWebView2Environment* environment) {
  Window* first = first_open(state);
  if (first == nullptr) return;  // every window closed before the runtime answered
  if (FAILED(code) || environment == nullptr) {
    const std::string reason = win32::hresult_text(code);
    fail(*first, start_failure_text(state, code, reason),
         "the WebView2 environment could not be created: " + reason);
    return;
  }
  LPWSTR version = nullptr;
  std::wstring runtime_version;
  if (SUCCEEDED(environment->get_BrowserVersionString(&version)) && version != nullptr) {
    runtime_version = version;
  }
  CoTaskMemFree(version);
  log_line(state, "WebView2 runtime " + win32::to_utf8(runtime_version) + " from " +
                      win32::to_utf8(state.runtime.library));
  const std::optional<int> order = compare_versions(runtime_version, kMinimumRuntimeVersion);
  if (!order || *order < 0) {
    fail(*first, win32::to_utf8(runtime_too_old_text(runtime_version)),
         "the WebView2 runtime " + win32::to_utf8(runtime_version) + " is older than " +
             win32::to_utf8(kMinimumRuntimeVersion));
    return;
  }
  for (auto& w : state.windows) {
    Window* window = w.get();
    if (window->hwnd == nullptr) continue;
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

// Starts the runtime's environment; its views follow when it is ready.
void start_views(ShellState& state) {
  ShellState* s = &state;
  auto ready = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [s](HRESULT code, ICoreWebView2Environment* environment) {
        environment_ready(*s, code, environment);
        return S_OK;
      });
  Result<Ok, StartFailure> started =
      start_environment(state.runtime, state.data_folder, state.options.Get(), ready.Get());
  if (started) return;
  if (Window* first = first_open(state)) {
    const std::string text =
        started.failure().code != 0
            ? start_failure_text(state, started.failure().code,
                                 win32::hresult_text(started.failure().code))
            : (started.failure().runtime_missing ? win32::to_utf8(missing_runtime_text())
                                                 : started.error());
    fail(*first, text, started.error());
  }
}

std::string runtime_search_failure_text(const SearchFailure& failure) {
  if (failure.named_by.empty()) return win32::to_utf8(missing_runtime_text());
  return named_runtime_missing_text(failure.named_by, win32::to_utf8(failure.folder));
}

}  // namespace

// The flag has no effect here: the variables go in automation runs too. Call this before the
// environment is started, or the runtime may already have read them.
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
  if (settings.windows.empty()) return RunError{false, "no window is configured"};
  ShellState& state = make_shell_state(std::move(settings));
  state.instance = std::make_unique<SingleInstance>(state.settings.identity.identifier);
  if (state.instance->another_runs()) {
    // One window: two on one home would write over each other's keys.
    state.instance->activate_other(kWindowClass);
    return std::nullopt;
  }
  if (Result<std::filesystem::path> folder =
          log_folder(real_environment(), state.settings.identity.identifier)) {
    state.log = std::make_unique<LogFile>(*folder, "keyloom", utc_time_stamp);
  }
  log_line(state, state.settings.identity.product_name + " " + state.settings.identity.version +
                      " starts");
  // The manifest asks for this too; a process started without it still
  // gets sharp text and sizes that follow each monitor.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return RunError{false, "COM could not be started on the window's thread"};
  }

  Result<RuntimeChoice, SearchFailure> runtime = find_runtime(system_search_inputs());
  if (!runtime) {
    show_failure_now(state, nullptr, runtime_search_failure_text(runtime.failure()),
                     runtime.error());
    return RunError{false, runtime.error()};
  }
  state.runtime = *runtime;
  Result<std::wstring> data_folder = user_data_folder(state.settings.identity.identifier);
  if (!data_folder) return RunError{false, data_folder.error()};
  state.data_folder = std::move(*data_folder);
  log_line(state, "web view data in " + win32::to_utf8(state.data_folder));
  if (Status registered = register_window_class(window_procedure); !registered) {
    return RunError{false, registered.error()};
  }

  register_builtin_operations(state.registry);
  for (auto& facility : facilities_) facility->register_operations(state.registry);
  Result<std::string> bridge_token = new_bridge_token();
  if (!bridge_token) return RunError{false, bridge_token.error()};
  const std::string token = std::move(*bridge_token);

  std::shared_ptr<MainQueue> queue = state.queue;
  WorkerThreads* workers = &state.workers;
  for (const WindowSettings& w : state.settings.windows) {
    Window* window = state.windows.emplace_back(std::make_unique<Window>()).get();
    window->state = &state;
    window->settings = &w;
    window->colours = colours_of(w);
    if (window->colours.light) window->light = CreateSolidBrush(*window->colours.light);
    if (window->colours.dark) window->dark = CreateSolidBrush(*window->colours.dark);
    auto& services = state.services.emplace_back(std::make_unique<WindowServices>(state, *window));
    window->host.settings = &state.settings;
    window->host.window = &w;
    window->host.token = token;
    window->host.bridge =
        state.bridges
            .emplace_back(std::make_unique<Bridge>(BridgeDeps{
                token, &state.registry, &state.settings.permissions, commands_, services.get(),
                [workers](Task task) { return workers->start(std::move(task)); },
                [queue](Task task) { queue->post(std::move(task)); }}))
            .get();
    window->host.fail = [window](std::string message) { fail(*window, message, message); };
    window->host.ask_busy = [window] { PostMessageW(window->hwnd, kAskBusy, 0, 0); };
    window->host.restart_browser = [window] { PostMessageW(window->hwnd, kRestartBrowser, 0, 0); };
    Result<HWND> created = create_window(w, window);
    if (!created) return RunError{false, created.error()};
    window->hwnd = *created;
    window->dpi = GetDpiForWindow(window->hwnd);
    if (window->dpi == 0) window->dpi = USER_DEFAULT_SCREEN_DPI;
  }

  state.options = make_environment_options(kAppSchemeWide, win32::to_wide(kAppOrigin));
  start_views(state);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  log_line(state, "the window closed");
  if (state.error) return state.error;
  if (state.restart) {
    state.instance->release();  // the new start is the one window now
    Status s = exec_self();
    return RunError{false, s.error()};
  }
  return std::nullopt;
}

}  // namespace keyloom::shell
