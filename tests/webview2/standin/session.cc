/*
 * Plays the browser runtime for the host program: it hands out an environment, a controller and a
 * view, records what the host sets on them, then calls the host's handlers and reports what they
 * did. Creating a controller makes a session, and the host's first Navigate starts it. Its steps
 * run in turn from the message loop and read the recorded values straight from the view and
 * controller. Replies come back through PostWebMessageAsString to the function waiting for that
 * call number. Lines already in the report tell a later session, in this process or the next,
 * which part it has to play.
 */
#include "standin/session.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "standin/objects.h"
#include "standin/report.h"

namespace standin {
namespace {

// Attach takes over the new object's first reference instead of adding another. This serves types
// that need no constructor arguments; WebView and Controller are attached by hand in
// CreateCoreWebView2Controller.
template <class T>
ComPtr<T> make() {
  ComPtr<T> object;
  object.Attach(new T());
  return object;
}

// Binary, so that line ends stay as they are for the byte comparison in step_resources. A file
// that cannot be opened gives an empty string.
std::string read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Goes back to the start first, since the stream may have been left at its end by whoever filled
// it. Reading stops at a failure or at 0 bytes, and a null stream gives an empty string.
std::string read_stream(IStream* stream) {
  std::string bytes;
  if (stream == nullptr) return bytes;
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// Keeps each value under the setting's name. A setting the host never put has no entry, which is
// how step_settings tells untouched from switched off.
struct Settings final : ComObject<ICoreWebView2Settings6> {
  std::map<std::string, BOOL> values;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // Each settings interface derives from the one before it, so a pointer to the newest also
    // serves a caller that asked for an older one. The newest one's own iid is left to ComObject.
    for (const GUID* wanted :
         {&ICoreWebView2Settings::iid, &ICoreWebView2Settings2::iid, &ICoreWebView2Settings3::iid,
          &ICoreWebView2Settings4::iid, &ICoreWebView2Settings5::iid}) {
      if (IsEqualIID(riid, *wanted)) {
        *out = static_cast<ICoreWebView2Settings6*>(this);
        AddRef();
        return S_OK;
      }
    }
    return ComObject::QueryInterface(riid, out);
  }
// The argument is both the method's name and the map's key: put_IsScriptEnabled(FALSE) stores
// FALSE under "IsScriptEnabled". A setting added here needs no other code to be recorded.
#define STANDIN_SETTING(NAME)                                 \
  HRESULT STDMETHODCALLTYPE put_##NAME(BOOL value) override { \
    values[#NAME] = value;                                    \
    return S_OK;                                              \
  }
  STANDIN_SETTING(IsScriptEnabled)
  STANDIN_SETTING(IsWebMessageEnabled)
  STANDIN_SETTING(AreDefaultScriptDialogsEnabled)
  STANDIN_SETTING(IsStatusBarEnabled)
  STANDIN_SETTING(AreDevToolsEnabled)
  STANDIN_SETTING(AreDefaultContextMenusEnabled)
  STANDIN_SETTING(AreHostObjectsAllowed)
  STANDIN_SETTING(IsZoomControlEnabled)
  STANDIN_SETTING(IsBuiltInErrorPageEnabled)
  STANDIN_SETTING(AreBrowserAcceleratorKeysEnabled)
  STANDIN_SETTING(IsPasswordAutosaveEnabled)
  STANDIN_SETTING(IsGeneralAutofillEnabled)
  STANDIN_SETTING(IsPinchZoomEnabled)
  STANDIN_SETTING(IsSwipeNavigationEnabled)
#undef STANDIN_SETTING
};

class Session;

class WebView final : public ComObject<ICoreWebView2_11> {
 public:
  explicit WebView(Session* session) : session_(session) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    return copy_to(settings, out);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return copy_out(source, out); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  // As in the other add_ methods, there is room for one handler: a second registration replaces
  // the first. The session invokes the stored handler itself when a step plays the event.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
    navigation_starting = h;
    return registered(token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken* token) override {
    navigation_completed = h;
    return registered(token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override {
    process_failed = h;
    return registered(token);
  }
  // The completion is posted, so it reaches the host after this call has returned. In
  // close_before_script the order of posting is the point: WM_CLOSE first, then the completion,
  // then the note. The handler thus runs after the close message, and the line is written only
  // once the handler has returned.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    scripts.push_back(script == nullptr ? L"" : script);
    if (done != nullptr) {
      if (scenario_is(L"close_before_script")) close_program_windows();
      ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> keep(done);
      post_to_message_loop([keep] { keep->Invoke(S_OK, L"1"); });
      if (scenario_is(L"close_before_script")) {
        post_to_message_loop([] { note("closed before script"); });
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    // Nothing is loaded again; the count is what step_refusals and play_scenario read to see how
    // the host met a process failure.
    ++reloads;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    message_received = h;
    return registered(token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    new_window = h;
    return registered(token);
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                    EventRegistrationToken* token) override {
    permission = h;
    return registered(token);
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    filters.push_back(std::wstring(uri) + L" " + std::to_wstring(context));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* token) override {
    resource_requested = h;
    return registered(token);
  }
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(
      ICoreWebView2ContextMenuRequestedEventHandler* h, EventRegistrationToken* token) override {
    context_menu = h;
    return registered(token);
  }

  ComPtr<Settings> settings = make<Settings>();
  std::wstring source = L"about:blank";
  std::vector<std::wstring> scripts;
  std::vector<std::wstring> filters;
  int reloads = 0;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> message_received;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window;
  ComPtr<ICoreWebView2PermissionRequestedEventHandler> permission;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> resource_requested;
  ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> context_menu;

 private:
  // Tokens count up from 1 across the view's events, so no two registrations share one. A null
  // token is accepted, and the handler is registered all the same.
  HRESULT registered(EventRegistrationToken* token) {
    if (token != nullptr) token->value = ++next_token_;
    return S_OK;
  }
  Session* session_;
  INT64 next_token_ = 0;
};

class Controller final : public ComObject<ICoreWebView2Controller2> {
 public:
  Controller(HWND parent, ComPtr<WebView> view) : parent_(parent), view_(std::move(view)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, ICoreWebView2Controller::iid)) {
      *out = static_cast<ICoreWebView2Controller2*>(this);
      AddRef();
      return S_OK;
    }
    return ComObject::QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    visible = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override {
    *out = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Closing is only recorded here; the scenarios in which the view must be given up read this
    // flag.
    closed = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    return copy_to(view_, out);
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* out) override {
    *out = background;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    background = value;
    return S_OK;
  }

  HWND parent() const { return parent_; }
  // These first values are ones step_settings rejects: not visible, empty bounds and a background
  // of alpha 0. Its checks can therefore pass only when the host has set them. A default changed
  // to a passing value would make its check worthless.
  BOOL visible = FALSE;
  bool closed = false;
  RECT bounds{};
  COREWEBVIEW2_COLOR background{0, 255, 255, 255};

 private:
  HWND parent_;
  ComPtr<WebView> view_;
};

// The scripted session, one step after another from the message loop. A
// step that waits for the host's answer (a reply to a bridge message) runs
// the next step when that answer arrives.
class Session {
 public:
  Session(ComPtr<ICoreWebView2Environment> environment) : environment_(std::move(environment)) {}

  // Has to come before the host receives the controller, because the host reaches the view through
  // it and may navigate at once, and the steps work through these two pointers.
  void attach(Controller* controller, WebView* view) {
    controller_ = controller;
    view_ = view;
  }
  void navigated(const std::wstring& uri);
  void page_message(const std::string& text);

 private:
  void next();
  void step_settings();
  void step_resources();
  void step_refusals();
  void step_theme();
  void play_scenario(const std::wstring& scenario);
  void step_bridge();
  void step_restart();
  void send(const std::wstring& source, const std::string& json, bool is_string = true);
  std::string token() const;
  bool navigation_allowed(const std::wstring& uri);
  void finish();

  ComPtr<ICoreWebView2Environment> environment_;
  Controller* controller_ = nullptr;
  WebView* view_ = nullptr;
  // Set by the first navigation. Later ones on the same view are ignored, so a session is played
  // once; a view made again has a session of its own.
  bool started_ = false;
  std::deque<std::function<void()>> steps_;
  // Replies the session waits for, by call number.
  std::map<int, std::function<void(const std::string&)>> awaiting_;
  // Numbers of replies that no entry in awaiting_ was waiting for, including a second reply to the
  // same call. step_bridge uses this to see that refused senders got no answer.
  std::vector<int> unexpected_replies_;
};

// The older view interfaces are served by the pointer to ICoreWebView2_11, for the same reason as
// in Settings.
HRESULT WebView::QueryInterface(REFIID riid, void** out) {
  for (const GUID* wanted :
       {&ICoreWebView2::iid, &ICoreWebView2_2::iid, &ICoreWebView2_3::iid, &ICoreWebView2_4::iid,
        &ICoreWebView2_5::iid, &ICoreWebView2_6::iid, &ICoreWebView2_7::iid, &ICoreWebView2_8::iid,
        &ICoreWebView2_9::iid, &ICoreWebView2_10::iid}) {
    if (IsEqualIID(riid, *wanted)) {
      *out = static_cast<ICoreWebView2_11*>(this);
      AddRef();
      return S_OK;
    }
  }
  return ComObject::QueryInterface(riid, out);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  // Copied before posting, because the caller's text need only last until this call returns. A
  // null address becomes an empty one, which then fails the start page check.
  const std::wstring target = uri == nullptr ? L"" : uri;
  post_to_message_loop([this, target] { session_->navigated(target); });
  return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR message) {
  // Converted here and not in the task: the message belongs to the caller and may be gone when the
  // task runs.
  const std::string text = utf8(message == nullptr ? L"" : message);
  // Delivered later, as the runtime does.
  post_to_message_loop([this, text] { session_->page_message(text); });
  return S_OK;
}

// Plays one NavigationStarting event and reads back whether the host cancelled it. Without a
// handler the answer is false, so navigate.start_page_allowed fails.
bool Session::navigation_allowed(const std::wstring& uri) {
  if (!view_->navigation_starting) return false;
  ComPtr<NavigationStarting> args = make<NavigationStarting>();
  args->uri = uri;
  view_->navigation_starting->Invoke(view_, args.Get());
  return args->cancel == FALSE;
}

// Finds out which part this session plays. The report is asked before the scenario is read: in
// browser_exit the variable is still set for the second session, which would otherwise end the
// browser process again instead of checking the new view.
void Session::navigated(const std::wstring& uri) {
  if (started_) return;
  started_ = true;
  // KEYLOOM_STANDIN_BRIEF: only say that the window came up, and how the
  // program was started (the update hand-over's restart), then close it.
  if (!variable(L"KEYLOOM_STANDIN_BRIEF", L"").empty()) {
    note("command_line " + utf8(GetCommandLineW()));
    finish();
    return;
  }
  // The view made again after the browser process ended (play_scenario).
  if (reported("browser process ended")) {
    check("browser_exit.view_made_again", uri == L"keyloom://app/index.html", utf8(uri));
    finish();
    return;
  }
  // The new process after the session's own restart request: it came up.
  if (reported("restart requested")) {
    // The command line is written out so that a test can see how the new process was started. The
    // session does not run its steps a second time, or it would ask for a restart again.
    note("restarted " + utf8(GetCommandLineW()));
    finish();
    return;
  }
  check("navigate.start_page", uri == L"keyloom://app/index.html", utf8(uri));
  // The bridge script must be registered by now and exactly once: a later one would miss the start
  // of the page, and step_settings and token look at the first alone.
  check("navigate.script_before_page", view_->scripts.size() == 1);
  check("navigate.start_page_allowed", navigation_allowed(uri));
  view_->source = uri;
  if (const std::wstring scenario = variable(L"KEYLOOM_STANDIN_SCENARIO", L""); !scenario.empty()) {
    play_scenario(scenario);
    return;
  }
  // step_settings comes first, while no other step has acted on the view. step_restart comes last,
  // because it ends the process and never calls next.
  steps_ = {[this] { step_settings(); }, [this] { step_resources(); }, [this] { step_refusals(); },
            [this] { step_theme(); }, [this] { step_bridge(); }};
  // A window kept for a test that looks at it is not restarted under it.
  if (variable(L"KEYLOOM_STANDIN_HOLD", L"").empty()) steps_.push_back([this] { step_restart(); });
  next();
}

// The step is posted, not called, so it starts from the message loop after the step before it has
// returned. It is moved out of the queue before pop_front destroys its place. An empty queue ends
// the session.
void Session::next() {
  if (steps_.empty()) {
    finish();
    return;
  }
  std::function<void()> step = std::move(steps_.front());
  steps_.pop_front();
  post_to_message_loop(std::move(step));
}

void Session::step_settings() {
  auto& values = view_->settings->values;
  // A setting without an entry does not count as off: the host has to switch it off itself and may
  // not lean on a default.
  auto is_off = [&values](const char* name) {
    auto it = values.find(name);
    return it != values.end() && it->second == FALSE;
  };
  for (const char* name :
       {"AreDevToolsEnabled", "IsStatusBarEnabled", "IsZoomControlEnabled", "AreHostObjectsAllowed",
        "AreBrowserAcceleratorKeysEnabled", "IsPasswordAutosaveEnabled", "IsGeneralAutofillEnabled",
        "IsPinchZoomEnabled", "IsSwipeNavigationEnabled"}) {
    check((std::string("settings.off.") + name).c_str(), is_off(name));
  }
  RECT client{};
  GetClientRect(controller_->parent(), &client);
  const RECT& b = controller_->bounds;
  // client.right > 0 keeps an empty client area from passing, since bounds that were never set are
  // all 0 and would match it.
  check("controller.fills_client_area",
        b.left == client.left && b.top == client.top && b.right == client.right &&
            b.bottom == client.bottom && client.right > 0,
        std::to_string(b.right - b.left) + "x" + std::to_string(b.bottom - b.top) + " in " +
            std::to_string(client.right) + "x" + std::to_string(client.bottom));
  check("controller.visible", controller_->visible == TRUE);
  check("controller.opaque_background", controller_->background.A == 255);
  const bool one_filter = view_->filters.size() == 1 && view_->filters[0] == L"keyloom://app/* 0";
  check("resources.filter", one_filter, view_->filters.empty() ? "" : utf8(view_->filters[0]));
  const std::wstring& script = view_->scripts.empty() ? std::wstring() : view_->scripts[0];
  check("script.webview2_transport", script.find(L"window.chrome.webview") != std::wstring::npos);
  check("script.top_document_only", script.find(L"window !== window.top") != std::wstring::npos);
  check("script.origin_check", script.find(L"'keyloom://app'") != std::wstring::npos);
  check("script.token", token().size() == 32, token());
  next();
}

// Plays the page's requests one by one and holds the host's answers against the files in the
// folder named by KEYLOOM_STANDIN_DIST. The handler's response is read straight after Invoke, so
// an answer given later would count as none.
void Session::step_resources() {
  const std::wstring dist = variable(L"KEYLOOM_STANDIN_DIST", L"");
  const std::string policy = utf8(variable(L"KEYLOOM_STANDIN_POLICY", L""));
  const std::string index = read_file(dist + L"\\index.html");
  // Both are needed for the comparisons below to mean anything. A failed check is only reported;
  // the step goes on.
  check("resources.dist_given", !index.empty() && !policy.empty());
  struct Asset {
    const char* path;
    const char* type;
    bool html;
  };
  // A null type marks a path that no file answers to; the host must give it a response with status
  // 404, not leave it without one.
  const Asset assets[] = {{"/index.html", "text/html; charset=utf-8", true},
                          {"/assets/app.js", "text/javascript; charset=utf-8", false},
                          {"/assets/app.css", "text/css; charset=utf-8", false},
                          {"/nothing.html", nullptr, false}};
  for (const Asset& asset : assets) {
    ComPtr<ResourceRequested> args = make<ResourceRequested>();
    ComPtr<Request> request = make<Request>();
    request->uri = L"keyloom://app" + wide(asset.path);
    args->request = request;
    view_->resource_requested->Invoke(view_, args.Get());
    // The cast relies on the response having been made by Environment::CreateWebResourceResponse,
    // which creates a Response.
    auto* response = static_cast<Response*>(args->response.Get());
    const std::string name = std::string("resources") + asset.path;
    if (response == nullptr) {
      check(name.c_str(), false, "no response");
      continue;
    }
    if (asset.type == nullptr) {
      check((name + ".not_found").c_str(), response->status == 404,
            std::to_string(response->status));
      continue;
    }
    // path + 1 drops the leading slash and the loop turns the others round: /assets/app.js becomes
    // assets\app.js below the dist folder.
    std::wstring file = dist + L"\\" + wide(asset.path + 1);
    for (auto& c : file) {
      if (c == L'/') c = L'\\';
    }
    const std::string headers = utf8(response->headers);
    // Compared as one text, so the order of the headers and the closing line break count as well.
    // Only the HTML page is expected to carry the Content-Security-Policy; an extra header on a
    // script or stylesheet fails the check.
    std::string wanted =
        std::string("Content-Type: ") + asset.type + "\r\n" + "X-Content-Type-Options: nosniff\r\n";
    if (asset.html) wanted += "Content-Security-Policy: " + policy + "\r\n";
    check((name + ".status").c_str(), response->status == 200, std::to_string(response->status));
    check((name + ".headers").c_str(), headers == wanted, headers);
    check((name + ".bytes").c_str(), read_stream(response->content.Get()) == read_file(file));
  }
  next();
}

void Session::step_refusals() {
  for (const wchar_t* uri :
       {L"https://example.com/", L"file:///C:/Users/ada/Desktop/keys.txt",
        L"keyloom://app/other.html", L"keyloom://app.example.com/index.html"}) {
    check(("navigation.refused " + utf8(uri)).c_str(), !navigation_allowed(uri));
  }
  ComPtr<NewWindowRequested> window = make<NewWindowRequested>();
  window->uri = L"https://example.com/";
  view_->new_window->Invoke(view_, window.Get());
  check("new_window.refused", window->handled == TRUE);
  for (COREWEBVIEW2_PERMISSION_KIND kind :
       {COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ,
        COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS}) {
    ComPtr<PermissionRequested> request = make<PermissionRequested>();
    request->uri = L"keyloom://app/index.html";
    request->kind = kind;
    view_->permission->Invoke(view_, request.Get());
    check(("permission.denied " + std::to_string(kind)).c_str(),
          request->state == COREWEBVIEW2_PERMISSION_STATE_DENY);
  }
  // The stock menu: a text field keeps its editing entries, elsewhere none opens.
  for (const bool editable : {true, false}) {
    ComPtr<ContextMenuRequested> menu = make<ContextMenuRequested>();
    menu->items = make<MenuItems>();
    menu->target = make<MenuTarget>();
    menu->target->editable = editable ? TRUE : FALSE;
    // Of these nine entries a text field keeps five. back, reload and inspectElement go, and so
    // does the first separator, which would otherwise open the menu. The expected text ends in a
    // space because the loop below adds one after each name.
    for (const wchar_t* name : {L"back", L"reload", L"separator", L"cut", L"copy", L"paste",
                                L"separator", L"selectAll", L"inspectElement"}) {
      ComPtr<MenuItem> item = make<MenuItem>();
      item->name = name;
      menu->items->items.push_back(item);
    }
    check("context_menu.handler", view_->context_menu != nullptr);
    if (!view_->context_menu) break;
    view_->context_menu->Invoke(view_, menu.Get());
    std::string left;
    for (const auto& item : menu->items->items) left += utf8(item->name) + " ";
    // handled left FALSE lets the runtime open its menu with the entries that remain; TRUE tells
    // it to open none.
    if (editable) {
      check("context_menu.text_field_keeps_editing",
            menu->handled == FALSE && left == "cut copy paste separator selectAll ", left);
    } else {
      check("context_menu.none_elsewhere", menu->handled == TRUE, left);
    }
  }
  // The count of reloads is followed through the events: 1 after the first exit, still 1 after
  // three busy reports, 2 after the second exit. The checks build on each other, so an event added
  // between them shifts the numbers that follow.
  ComPtr<ProcessFailed> crash = make<ProcessFailed>();
  view_->process_failed->Invoke(view_, crash.Get());
  check("renderer_exit.reloads", view_->reloads == 1);
  // The runtime repeats "unresponsive" while the page is busy: the program
  // waits (a reload would lose what the user typed), the window stays.
  ComPtr<ProcessFailed> busy = make<ProcessFailed>();
  busy->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  for (int i = 0; i < 3; ++i) view_->process_failed->Invoke(view_, busy.Get());
  check("renderer_busy.waits", view_->reloads == 1, std::to_string(view_->reloads));
  // A second exit soon after is reloaded too: busy spells are not counted
  // with exits, and exits are bounded per minute, not per life.
  view_->process_failed->Invoke(view_, crash.Get());
  check("renderer_exit.reloads_again", view_->reloads == 2, std::to_string(view_->reloads));
  // Posted, so that a WM_CLOSE the handlers may have posted to the window is dealt with first.
  // Checked at once, a window about to close would still look alive.
  post_to_message_loop([this] {
    check("renderer_failures.window_stays", IsWindow(controller_->parent()) == TRUE);
    next();
  });
}

// The window's colours are its settings' for the system's theme, and follow
// a change of theme while it is open.
void Session::step_theme() {
  // Six hex digits without alpha, so red 16, green 32 and blue 48 give "102030". The buffer holds
  // these and the terminating null.
  auto colour = [](const COREWEBVIEW2_COLOR& c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.R, c.G, c.B);
    return std::string(text);
  };
  const std::string light = utf8(variable(L"KEYLOOM_STANDIN_LIGHT", L""));
  const std::string dark = utf8(variable(L"KEYLOOM_STANDIN_DARK", L""));
  check("theme.light_background", colour(controller_->background) == light,
        colour(controller_->background));
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  const DWORD zero = 0;
  // 0 asks for the dark theme. SendMessageW returns only after the window has handled the change,
  // so the new background can be checked on the next line without going back to the message loop.
  RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &zero, sizeof zero);
  SendMessageW(controller_->parent(), WM_SETTINGCHANGE, 0,
               reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  check("theme.follows_the_system", colour(controller_->background) == dark,
        colour(controller_->background));
  // Removes the value and announces the change once more, so that the dark theme does not last
  // beyond this step.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
  SendMessageW(controller_->parent(), WM_SETTINGCHANGE, 0,
               reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  next();
}

// Takes the text between the marker and the next quote: const token = 'ab12' gives ab12. Without a
// script or a marker the result is empty, and script.token then fails on the length.
std::string Session::token() const {
  const std::string script = view_->scripts.empty() ? "" : utf8(view_->scripts[0]);
  const std::string marker = "const token = '";
  const std::size_t at = script.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t end = script.find('\'', at + marker.size());
  return script.substr(at + marker.size(), end - at - marker.size());
}

// Calls the host's handler directly, in the guise of a message from source. A reply posted through
// the view reaches page_message later from the message loop, where it needs its entry in
// awaiting_.
void Session::send(const std::wstring& source, const std::string& json, bool is_string) {
  ComPtr<WebMessage> message = make<WebMessage>();
  message->source = source;
  message->text = wide(json);
  message->is_string = is_string;
  view_->message_received->Invoke(view_, message.Get());
}

void Session::page_message(const std::string& text) {
  const std::string marker = "{\"reply\":";
  if (text.rfind(marker, 0) != 0) {
    check("bridge.only_replies", false, text.substr(0, 200));
    return;
  }
  // atoi stops at the first character that is no digit, so {"reply":12, followed by anything gives
  // 12.
  const int id = std::atoi(text.c_str() + marker.size());
  auto it = awaiting_.find(id);
  if (it == awaiting_.end()) {
    unexpected_replies_.push_back(id);
    return;
  }
  // Taken out of the map before it runs, because the handler may change awaiting_ itself: the one
  // for call 1 adds call 2, and the one for call 2 checks that nothing is left.
  auto handle = std::move(it->second);
  awaiting_.erase(it);
  handle(text);
}

// A page call as the bridge script posts it: the call number first.
std::string call_text(int id, const std::string& token, const char* command,
                      const std::string& args) {
  // Nothing is escaped here, so args must already be JSON and the token and command must hold no
  // quotes. Call 1 with load_state and {} ends in "command":"load_state","args":{}}.
  return "{\"id\":" + std::to_string(id) + ",\"token\":\"" + token + "\",\"command\":\"" + command +
         "\",\"args\":" + args + "}";
}

// Calls 10 and 11 have no entry in awaiting_, so an answer to them shows up as unexpected. Calls
// 12 to 14 must each be answered with a refusal. Call 1 and then call 2 are the ordinary ones, and
// the reply to call 2 ends the step, so the others must have been answered by then. If the reply
// to 1 or 2 does not come, next is not called and the session stops here.
void Session::step_bridge() {
  const std::wstring page = L"keyloom://app/index.html";
  const std::string t = token();
  const std::string key = utf8(variable(L"KEYLOOM_STANDIN_KEY", L""));
  // Goes only into calls 10 and 12, which must not take effect; finding this key in the host's
  // configuration would show that one of them did.
  const std::string other_key = utf8(variable(L"KEYLOOM_STANDIN_OTHER_KEY", L""));
  // Refused before the bridge: another origin, a message that is no string.
  send(L"https://evil.example/index.html",
       call_text(10, t, "apply_config", "{\"keys\":{\"gemini\":\"" + other_key + "\"}}"));
  send(page, call_text(11, t, "load_state", "{}"), false);
  // The wrong token: answered with a refusal, the command does not run.
  awaiting_[12] = [this](const std::string& reply) {
    check("bridge.wrong_token_refused", reply.find("\"ok\":false") != std::string::npos, reply);
  };
  send(page, call_text(12, "00000000000000000000000000000000", "apply_config",
                       "{\"keys\":{\"gemini\":\"" + other_key + "\"}}"));
  // Past the bounds: answered with an error the page shows, promptly.
  awaiting_[13] = [this](const std::string& reply) {
    check("bridge.deep_arguments_answered", reply.find("\"ok\":false") != std::string::npos,
          reply.substr(0, 300));
  };
  // The brackets match, 20000 of each, so the text is well-formed JSON and only its depth can be
  // the reason for the refusal.
  send(page, call_text(13, t, "apply_config", std::string(20000, '[') + std::string(20000, ']')));
  awaiting_[14] = [this](const std::string& reply) {
    check("bridge.oversized_call_answered", reply.find("\"ok\":false") != std::string::npos,
          reply.substr(0, 300));
  };
  // An ordinary call but for its size: the key alone has 5 * 1024 * 1024 = 5242880 letters after
  // sk-.
  send(page, call_text(14, t, "apply_config",
                       "{\"keys\":{\"gemini\":\"sk-" + std::string(5 * 1024 * 1024, 'a') + "\"}}"));
  awaiting_[1] = [this, page, t, key](const std::string& reply) {
    check("bridge.load_state",
          reply.find("\"ok\":true") != std::string::npos &&
              reply.find("\"slots\"") != std::string::npos,
          reply.substr(0, 300));
    // Added from within the handler for call 1, so the configuration is applied only after
    // load_state has been answered.
    awaiting_[2] = [this](const std::string& applied) {
      check("bridge.apply_config", applied.find("\"ok\":true") != std::string::npos,
            applied.substr(0, 300));
      check("bridge.no_reply_to_refused_senders", unexpected_replies_.empty(),
            unexpected_replies_.empty() ? "" : std::to_string(unexpected_replies_.front()));
      // The entries for 1 and 2 were erased before their handlers ran, so one still here belongs
      // to call 12, 13 or 14, and the lowest such number is reported.
      check("bridge.bounds_answered", awaiting_.empty(),
            awaiting_.empty() ? "" : std::to_string(awaiting_.begin()->first));
      next();
    };
    send(page,
         call_text(2, t, "apply_config",
                   "{\"keys\":{\"gemini\":\"" + key + "\",\"openai\":\"\",\"claude\":\"\"}}"));
  };
  send(page, call_text(1, t, "load_state", "{}"));
}

// The page's restart after an update: this process ends and a new one of the
// same program comes up (it notes "restarted" above); no reply comes.
void Session::step_restart() {
  // Written before the request is sent: the new process finds this line in navigated and knows
  // from it that it is the restarted one.
  note("restart requested");
  send(L"keyloom://app/index.html", call_text(3, token(), "process.restart", "{}"));
}

// Sessions that end early, set by KEYLOOM_STANDIN_SCENARIO:
//   close_before_events  the window closes while events are under way: each
//                        handler must find it gone and return;
//   browser_exit         the browser process ends: the program makes the
//                        environment and the view again (noted above).
// (close_before_environment, _controller and _script are played where those
// answers are given.)
void Session::play_scenario(const std::wstring& scenario) {
  if (scenario == L"close_before_events") {
    // Posted ahead of the task below, so the window's thread takes up the close before the events
    // are played.
    PostMessageW(controller_->parent(), WM_CLOSE, 0, 0);
    post_to_message_loop([this] {
      const std::wstring page = L"keyloom://app/index.html";
      navigation_allowed(page);
      ComPtr<ResourceRequested> asset = make<ResourceRequested>();
      asset->request = make<Request>();
      static_cast<Request*>(asset->request.Get())->uri = page;
      view_->resource_requested->Invoke(view_, asset.Get());
      send(page, call_text(1, token(), "load_state", "{}"));
      // The three kinds would each call for a different reaction in an open window: a reload,
      // waiting, or making the view again. After the close none of them may cause a reload.
      for (COREWEBVIEW2_PROCESS_FAILED_KIND kind :
           {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
            COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
            COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED}) {
        ComPtr<ProcessFailed> failed = make<ProcessFailed>();
        failed->kind = kind;
        view_->process_failed->Invoke(view_, failed.Get());
      }
      check("close_early.events_after_close_returned", view_->reloads == 0 && controller_->closed);
      note("closed before events");
    });
    return;
  }
  if (scenario == L"browser_exit") {
    // Written before the event is played, because the session of the view made again looks for
    // this line. finish is not called here: that later session ends the run.
    note("browser process ended");
    ComPtr<ProcessFailed> failed = make<ProcessFailed>();
    failed->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    view_->process_failed->Invoke(view_, failed.Get());
    // Posted, so the host may close the old view after its handler has returned and still pass.
    post_to_message_loop([this] { check("browser_exit.old_view_closed", controller_->closed); });
    return;
  }
  // A close_before_controller or close_before_script run also fails here if it gets this far,
  // since the window should have closed before the program could navigate.
  check("scenario.known", false, utf8(scenario));
  finish();
}

void Session::finish() {
  // Written whether or not the window is then held open, so the line marks the end of the script
  // and not the end of the process.
  note("done");
  // KEYLOOM_STANDIN_HOLD keeps the window for a test that looks at it.
  if (variable(L"KEYLOOM_STANDIN_HOLD", L"").empty())
    PostMessageW(controller_->parent(), WM_CLOSE, 0, 0);
}

class Environment final : public ComObject<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    // Without a handler there is nobody to give the controller to, so the call is refused before a
    // session is made.
    if (done == nullptr) return E_POINTER;
    check("controller.parent_is_a_window", IsWindow(parent) == TRUE);
    auto* session = new Session(ComPtr<ICoreWebView2Environment>(this));  // lives for the process
    ComPtr<WebView> view;
    view.Attach(new WebView(session));
    ComPtr<Controller> controller;
    controller.Attach(new Controller(parent, view));
    session->attach(controller.Get(), view.Get());
    const bool close_first = scenario_is(L"close_before_controller");
    // WM_CLOSE goes into the queue before the task that delivers the controller, so the host gets
    // its controller after the window was told to close.
    if (close_first) close_program_windows();
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> keep(done);
    // The handler and the controller are captured as references of their own, which keeps both
    // alive until the task has run, even when the host does not keep the controller. The flag is
    // taken along so that the task need not ask for the scenario again.
    post_to_message_loop([keep, controller, close_first] {
      keep->Invoke(S_OK, controller.Get());
      // A controller given to a window that has gone is closed, not kept.
      if (close_first) {
        check("close_early.controller_closed", controller->closed);
        note("closed before controller");
      }
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override {
    if (out == nullptr) return E_POINTER;
    // The content stream is held, not copied; step_resources reads it later through read_stream.
    // Null reason or headers become empty texts, and Detach passes the one reference made here on
    // to the caller.
    ComPtr<Response> response = make<Response>();
    response->content = content;
    response->status = status;
    response->reason = reason == nullptr ? L"" : reason;
    response->headers = headers == nullptr ? L"" : headers;
    *out = response.Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return copy_out(variable(L"KEYLOOM_STANDIN_VERSION", L"120.0.2210.91"), version);
  }
};

}  // namespace

bool scenario_is(const wchar_t* name) { return variable(L"KEYLOOM_STANDIN_SCENARIO", L"") == name; }

// Closes are posted, not sent: the windows are still there when this returns and close from the
// message loop. Only this thread's windows of the class KeyloomWindow are meant, so the hidden
// task window is left alone. Returning TRUE goes on to the next window.
void close_program_windows() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM) -> BOOL {
        wchar_t name[64];
        if (GetClassNameW(window, name, 64) > 0 && std::wstring(name) == L"KeyloomWindow") {
          PostMessageW(window, WM_CLOSE, 0, 0);
        }
        return TRUE;
      },
      0);
}

// Runs tasks in the order they were posted, on the thread that made the first call, because that
// call creates the window that receives them. That thread has to run a message loop, or the tasks
// wait.
void post_to_message_loop(std::function<void()> task) {
  // Must stand before window: CreateWindowExW already calls the window procedure while it creates
  // the window, and that procedure compares against this number.
  static const UINT message = RegisterWindowMessageW(L"KeyloomStandinTask");
  static HWND window = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT {
      if (msg == message) {
        // Takes back the function allocated by the PostMessageW call below, so it is freed after
        // it has run, together with the references it captured.
        std::unique_ptr<std::function<void()>> posted(
            reinterpret_cast<std::function<void()>*>(lparam));
        (*posted)();
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    };
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KeyloomStandinTasks";
    RegisterClassW(&window_class);
    // HWND_MESSAGE makes a window for messages alone: it is never shown.
    return CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
  }();
  PostMessageW(window, message, 0,
               reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

ComPtr<ICoreWebView2Environment> make_environment() { return make<Environment>(); }

}  // namespace standin
