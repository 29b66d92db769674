// The floor for start-up measurements: a bare GTK 3 window holding one WebKit
// view that loads a tiny inline page. Nothing of Keyloom is in it, so the time
// from exec to the page's DOMContentLoaded and the memory of its process tree
// are what any web-view program on this machine pays at least.
//
// Two options let bench/startup.py take the floor apart:
//     --sandbox      run the web process in WebKit's bubblewrap sandbox, as Keyloom does
//     --software     paint without GPU compositing (hardware acceleration
//                    policy "never"), as Keyloom does; the default policy
//                    costs the web process about 70 MiB more
//     --no-gl        keep OpenGL out of the UI process, as Keyloom does: GDK
//                    probes no GLX and WebKit's DMA-BUF renderer (a GL
//                    context that only copies software pictures) stays off
//     --no-jit       run JavaScript without the JIT in every WebKit process, as
//                    Keyloom does
//     --html FILE    show FILE's markup instead of the tiny page (for example the
//                    real page's markup, to see what its fonts and styles cost)
//     --page DIR     the page floor: serve Keyloom's built page (DIR/index.html and
//                    DIR/assets/) and run its own script, with --answers FILE
//     --answers FILE standing in for the whole native side: a user script answers
//                    the bridge's calls at once from FILE's JSON object
//                    {"load_state": ConfigState, "app.version": "x.y.z"}; every
//                    other call is refused, as a failed update check is. The
//                    page then renders the same filled form as Keyloom with no
//                    engine, bridge or Keyloom process behind it.
//
// When a page's DOMContentLoaded fires, a user script (so any page works, and no
// page policy is in the way) posts a script message; the UI process receives it
// and prints
//     bare-webview: DOMContentLoaded <CLOCK_MONOTONIC seconds>
// to standard error, which bench/startup.py pairs with Keyloom's own
// "load_state answered" line.
//
// Built a second time with BARE_AUTOMATION defined, the program lets
// WebKitWebDriver drive its window: automation is allowed on the web context,
// the view is created as controlled by automation, and a new automation
// session gets that same view as its browsing context.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<title>Bare</title></head><body><p id=\"text\">bare web view</p></body></html>";

constexpr const char* kReadyScript =
    "document.addEventListener('DOMContentLoaded', () =>"
    " window.webkit.messageHandlers.bare.postMessage('ready'));";

constexpr const char* kPageScheme = "bare";

// The page's own bridge calls, answered in the web process itself.
constexpr const char* kAnswersScript =
    "(() => { const answers = @ANSWERS@;"
    " const invoke = (command) => Object.prototype.hasOwnProperty.call(answers, command)"
    "   ? Promise.resolve(answers[command]) : Promise.reject('not answered by the floor');"
    " const channel = () => Object.freeze({ toJSON: () => ({ __channel__: 0 }) });"
    " Object.defineProperty(window, '__keyloom', { value: Object.freeze({ invoke, channel }) });"
    "})();";

// Files of the page folder, by the request's path; nothing outside it.
void serve_page_file(WebKitURISchemeRequest* request, gpointer folder) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  gchar* contents = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (path.find("..") != std::string::npos) {
    error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "outside the page folder");
  } else {
    gchar* file = g_build_filename(static_cast<const char*>(folder), path.c_str(), nullptr);
    g_file_get_contents(file, &contents, &size, &error);
    g_free(file);
  }
  if (error != nullptr) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* type = g_str_has_suffix(path.c_str(), ".js")    ? "text/javascript"
                     : g_str_has_suffix(path.c_str(), ".css") ? "text/css"
                                                              : "text/html";
  GInputStream* stream =
      g_memory_input_stream_new_from_data(contents, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type);
  g_object_unref(stream);
}

double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  static bool reported = false;
  if (!reported) {
    reported = true;
    std::fprintf(stderr, "bare-webview: DOMContentLoaded %.6f\n", monotonic_seconds());
  }
}

#ifdef BARE_AUTOMATION
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-webview");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // GDK and WebKit read these while they start, before the options are parsed.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-gl") == 0) {
      g_setenv("GDK_GL", "disable", FALSE);
      g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    }
    if (std::strcmp(argv[i], "--no-jit") == 0) g_setenv("JSC_useJIT", "false", FALSE);
  }
  gtk_init(&argc, &argv);

  gboolean sandbox = FALSE;
  gboolean no_gl = FALSE;
  gboolean no_jit = FALSE;
  gboolean software = FALSE;
  gchar* html_file = nullptr;
  gchar* page_dir = nullptr;
  gchar* answers_file = nullptr;
  GOptionEntry entries[] = {
      {"sandbox", 0, 0, G_OPTION_ARG_NONE, &sandbox, "Sandbox the web process", nullptr},
      {"software", 0, 0, G_OPTION_ARG_NONE, &software, "Paint without GPU compositing", nullptr},
      {"no-gl", 0, 0, G_OPTION_ARG_NONE, &no_gl, "Keep OpenGL out of the UI process", nullptr},
      {"no-jit", 0, 0, G_OPTION_ARG_NONE, &no_jit, "Run JavaScript without the JIT", nullptr},
      {"html", 0, 0, G_OPTION_ARG_FILENAME, &html_file, "Show this file's markup", "FILE"},
      {"page", 0, 0, G_OPTION_ARG_FILENAME, &page_dir, "Serve and show Keyloom's built page",
       "DIR"},
      {"answers", 0, 0, G_OPTION_ARG_FILENAME, &answers_file, "Answers to the page's calls",
       "FILE"},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  GOptionContext* options = g_option_context_new(nullptr);
  g_option_context_add_main_entries(options, entries, nullptr);
  GError* error = nullptr;
  if (!g_option_context_parse(options, &argc, &argv, &error)) {
    std::fprintf(stderr, "bare-webview: %s\n", error->message);
    return 2;
  }
  g_option_context_free(options);
  gchar* html = nullptr;
  if (html_file != nullptr && !g_file_get_contents(html_file, &html, nullptr, &error)) {
    std::fprintf(stderr, "bare-webview: %s\n", error->message);
    return 2;
  }

  gchar* answers = nullptr;
  if (answers_file != nullptr && !g_file_get_contents(answers_file, &answers, nullptr, &error)) {
    std::fprintf(stderr, "bare-webview: %s\n", error->message);
    return 2;
  }

  WebKitWebContext* context = webkit_web_context_get_default();
  if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  if (page_dir != nullptr) {
    webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page_file, page_dir,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* ready =
      webkit_user_script_new(kReadyScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, ready);
  webkit_user_script_unref(ready);
  if (answers != nullptr) {
    std::string script = kAnswersScript;
    const std::string marker = "@ANSWERS@";
    script.replace(script.find(marker), marker.size(), answers);
    WebKitUserScript* bridge =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
  }
  g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_ready), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bare");

#ifdef BARE_AUTOMATION
  constexpr gboolean kAutomated = TRUE;
  webkit_web_context_set_automation_allowed(context, TRUE);
#else
  constexpr gboolean kAutomated = FALSE;
#endif
  WebKitSettings* settings = webkit_settings_new();
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "settings", settings, "user-content-manager", content,
                                            "is-controlled-by-automation", kAutomated, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
#ifdef BARE_AUTOMATION
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
#endif

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 540, 640);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  if (page_dir != nullptr) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html != nullptr ? html : kPage, nullptr);
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
