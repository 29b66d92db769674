/*
 * Serves the app's embedded page to WebKitGTK and builds the web view that shows it. Page loads go
 * through the app scheme to `serve_asset`, while script messages reach `on_message`, which passes
 * them to the bridge and sends the answer back through the message's reply object. Work that the
 * bridge postpones collects in the view's `ViewState` until a frame has been painted, a short
 * timeout ends or an idle turn comes. The context has to exist before a view is made with it, and
 * `Runtime` must outlive both, since handlers hold its address. `create_web_view` starts the load
 * as its last step, when script, message handler and navigation rules are in place.
 */
#include "shell/web_view-linux.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

#include "shell/asset_response.h"
#include "shell/bridge_script.h"
#include "shell/context_menu.h"
#include "shell/url_match.h"

namespace keyloom::shell {
namespace {

// One per web view, which owns it: `create_web_view` attaches it to the view with a deleter.
// Signal handlers, timers and queued tasks hold it as a raw pointer.
struct ViewState {
  const Bridge* bridge;
  std::string label;
  std::string page;  // the start page's asset path, the only page the view may show
  WebKitWebView* view = nullptr;
  // Messages waiting for the window's next paint, in arrival order.
  std::deque<std::function<void()>> waiting;
  // Holds a reference while set. A nonzero `after_paint` is a handler on this clock, so the two
  // are set together.
  GdkFrameClock* clock = nullptr;
  gulong after_paint = 0;
  guint fallback = 0;
  guint idle = 0;

  ~ViewState() { stop_waiting(); }

  // Called before a batch runs and again from the destructor. Zeroed ids make a repeated call do
  // nothing, and the handler is disconnected before the reference that keeps its clock alive is
  // dropped.
  void stop_waiting() {
    if (after_paint != 0) g_signal_handler_disconnect(clock, after_paint);
    if (fallback != 0) g_source_remove(fallback);
    if (idle != 0) g_source_remove(idle);
    if (clock != nullptr) g_object_unref(clock);
    after_paint = 0;
    fallback = 0;
    idle = 0;
    clock = nullptr;
  }
};

// A command that writes runs on this thread and holds it until it returns, so
// what the page drew before sending it (its busy state) must be on screen
// first: it waits until the window has painted (or, when it paints no frames,
// minimised, a short while). Messages that come while one waits wait behind
// it, so that all run in the order they came.
gboolean run_waiting(gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  state->idle = 0;  // this source ends with G_SOURCE_REMOVE
  state->stop_waiting();
  // What was painted reaches the display before a command holds the thread.
  gdk_display_flush(gdk_display_get_default());
  std::deque<std::function<void()>> tasks;
  // The queue is emptied before the first task runs. A task that leads to a new postponed message
  // then finds `waiting` empty and arms a fresh wait; if the old entries were still there, the
  // size check in `after_next_paint` would take the wait as already armed.
  tasks.swap(state->waiting);
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

// One frame is enough, so the handler disconnects itself at once. The clock reference and the
// timeout stay until `run_waiting` clears them.
void painted(GdkFrameClock*, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  g_signal_handler_disconnect(state->clock, state->after_paint);
  state->after_paint = 0;
  // After the frame's own work is done, outside its signal.
  if (state->idle == 0)
    state->idle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, run_waiting, state, nullptr);
}

// Takes the place of the paint when no frame came in time. The id is cleared first because this
// source ends through the value `run_waiting` returns, and `stop_waiting` must not remove it as
// well.
gboolean paint_did_not_come(gpointer data) {
  static_cast<ViewState*>(data)->fallback = 0;
  return run_waiting(data);
}

// The first task arms the wait and later ones only join the queue: three tasks queued before the
// next frame cost one wait and run together, in order, in one `run_waiting`.
void after_next_paint(ViewState* state, std::function<void()> task) {
  state->waiting.push_back(std::move(task));
  if (state->waiting.size() > 1) return;  // already waiting
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(state->view));
  // A widget that is not realized has no frame clock and so no paint to wait for; the task runs
  // from the main loop's next idle turn instead.
  if (clock == nullptr) {
    state->idle = g_idle_add(run_waiting, state);
    return;
  }
  // The reference keeps the clock valid for the later disconnect, even if the widget gives it up
  // in the meantime.
  state->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
  state->after_paint = g_signal_connect(clock, "after-paint", G_CALLBACK(painted), state);
  // Asks for a frame even when nothing needs redrawing; otherwise an unchanged page would leave
  // the task to the 100 ms timeout.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  state->fallback = g_timeout_add(100, paint_did_not_come, state);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s",
                              webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const Runtime& runtime = *static_cast<Runtime*>(data);
  const AssetResponse answer =
      respond_to_app_request(*runtime.settings, webkit_uri_scheme_request_get_uri(request));
  if (answer.status == 404) {
    finish_not_found(request);
    return;
  }
  if (answer.status != 200) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, answer.reason.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = answer.body.size();
  // Copies the body, because `answer` ends with this function while WebKit may still be reading
  // the stream. Each later unref drops only our own reference: the stream keeps the bytes, and the
  // response keeps the stream.
  GBytes* body = g_bytes_new(answer.body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (name == "Content-Type") {
      // The response takes the bare media type: "text/html; charset=utf-8" becomes "text/html".
      // Without a semicolon `find` gives `npos` and the value stays whole. The full value still
      // goes into the headers below.
      const std::string type = value.substr(0, value.find(';'));
      webkit_uri_scheme_response_set_content_type(response, type.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Only the app's start page loads in the window: another address of its own
// origin would leave a window without the form, and links elsewhere (http(s)
// as well) are not followed and open no new window.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  const auto* state = static_cast<const ViewState*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr || !is_start_page_uri(uri, kAppScheme, kAppHost, state->page)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  // FALSE leaves the decision to WebKit's default handling, which covers the start page and
  // response decisions; TRUE above means the decision was made here.
  return FALSE;
}

GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

MenuEntry menu_entry_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuEntry::kSeparator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return MenuEntry::kCut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return MenuEntry::kCopy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return MenuEntry::kPaste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return MenuEntry::kSelectAll;
    default:
      return MenuEntry::kOther;
  }
}

// The stock menu offers Back, Forward, Stop and Reload, and a reload loses the
// typed keys; only a text field's editing entries stay. TRUE: no menu opens.
gboolean trim_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                           WebKitHitTestResult* hit, gpointer) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuEntry> entries;
  // The items are copied out first, since removing entries changes the menu's own list. `items`
  // and `entries` stay parallel, so an index in `kept` fits both.
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    items.push_back(item);
    entries.push_back(menu_entry_of(item));
  }
  const std::vector<std::size_t> kept =
      kept_menu_entries(entries, webkit_hit_test_result_context_is_editable(hit) != FALSE);
  if (kept.empty()) return TRUE;
  std::size_t next = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Walks both lists once, which needs `kept` in ascending order. With five items and `kept` =
    // {1, 2}, items 0, 3 and 4 are removed.
    if (next < kept.size() && kept[next] == i) {
      ++next;
    } else {
      webkit_context_menu_remove(menu, items[i]);
    }
  }
  return FALSE;
}

// Zoom stays at 100 %: whatever changed it (keys, wheel or pinch) is undone.
void keep_zoom(GObject* view, GParamSpec*, gpointer) {
  auto* web_view = WEBKIT_WEB_VIEW(view);
  // Setting the zoom raises the same notification again; the comparison ends that second round.
  if (webkit_web_view_get_zoom_level(web_view) != 1.0)
    webkit_web_view_set_zoom_level(web_view, 1.0);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  // The sender's address is read on arrival and travels with the message, so a queued message is
  // still judged by the page shown when it came.
  const char* current = webkit_web_view_get_uri(state->view);
  Sender sender{state->label, current != nullptr ? current : ""};
  std::string message;
  // A value that is not a string leaves `message` empty; it still goes to the bridge, so the
  // page's call can be answered.
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    message = text;
    g_free(text);
  }
  // The answer may come after this handler has returned, so the reply and the script context are
  // each held by an extra reference. The lambda gives both back after replying; copying it adds no
  // references, so it must be called exactly once.
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  Reply answer = [reply, js](const Result<Json>& result) {
    const std::string envelope = reply_envelope(result);
    JSCValue* text = jsc_value_new_string(js, envelope.c_str());
    webkit_script_message_reply_return_value(reply, text);
    g_object_unref(text);
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  };
  // Something is already waiting, so this message joins the queue whatever it asks for. Its task
  // calls `handle` without a way to postpone, as the wait for the paint is over by then.
  if (!state->waiting.empty()) {
    after_next_paint(
        state, [state, sender = std::move(sender), message = std::move(message),
                answer = std::move(answer)]() { state->bridge->handle(sender, message, answer); });
    return TRUE;
  }
  state->bridge->handle(sender, message, answer,
                        [state](Task task) { after_next_paint(state, std::move(task)); });
  return TRUE;
}

WebKitWebView* hand_view_to_session(WebKitAutomationSession*, gpointer data) {
  return static_cast<Runtime*>(data)->automation_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* runtime = static_cast<Runtime*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, runtime->settings->identity.product_name.c_str());
  // Parts that `sscanf` does not find keep their zero: "1.4" gives 1, 4, 0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(runtime->settings->identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major),
                                      static_cast<guint64>(minor), static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The handler gets the runtime rather than a view, so the view is looked up when the session
  // asks for one.
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_view_to_session), runtime);
}

}  // namespace

std::string app_uri(const std::string& path) {
  return std::string(kAppScheme) + "://" + kAppHost + path;
}

WebKitWebContext* create_web_context(Runtime& runtime) {
  const std::string& id = runtime.settings->identity.identifier;
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  // Has to come before the context starts its first web process, as do the scheme registrations
  // before the first load.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve_asset, &runtime, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  if (runtime.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &runtime);
  }
  return context;
}

WebKitWebView* create_web_view(Runtime& runtime, WebKitWebContext* context,
                               const WindowSettings& window, const Bridge* bridge) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allowed = app_uri("/*");
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  const std::string script = bridge_script(runtime.bridge_token);
  // Runs at document start, so the bridge is there before the page's own scripts, and only in the
  // top frame of addresses matching the allow list.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, kMessageHandlerName, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // One static form gains nothing from GPU compositing, which costs the web
  // process about 100 MiB of buffers; software painting keeps it small.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The context, the content manager and the automation flag can be set only at construction,
  // hence `g_object_new` with properties. The view takes its own references, so ours are dropped.
  // It is returned with a floating reference, which the container it is added to takes over.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", runtime.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);

  // The values follow the field order of `ViewState`: empty queue, no clock, then zero for
  // `after_paint`, `fallback` and `idle`. A field added in the middle shifts them.
  auto* state = new ViewState{bridge, window.label, window.page, view, {}, nullptr, 0, 0, 0};
  g_signal_connect(
      webkit_web_view_get_user_content_manager(view),
      (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
      G_CALLBACK(on_message), state);
  g_object_set_data_full(G_OBJECT(view), "keyloom-view-state", state,
                         [](gpointer p) { delete static_cast<ViewState*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), state);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(trim_context_menu), nullptr);
  if (!window.zoom_shortcuts)
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(keep_zoom), nullptr);
  // With several windows, the first view created is the one automation gets.
  if (runtime.automation && runtime.automation_view == nullptr) runtime.automation_view = view;

  // This load passes through `decide_policy` too, and is let through because `state->page` was
  // filled from the same `window.page`.
  webkit_web_view_load_uri(view, app_uri(window.page).c_str());
  return view;
}

}  // namespace keyloom::shell
