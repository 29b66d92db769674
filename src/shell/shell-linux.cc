#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/environment.h"
#include "platform/system/log_folder.h"
#include "shell/bridge_script.h"
#include "shell/engine_switches-linux.h"
#include "shell/input_method-linux.h"
#include "shell/log_file.h"
#include "shell/masked_selection-linux.h"
#include "shell/process.h"
#include "shell/shell.h"
#include "shell/single_instance-linux.h"
#include "shell/web_view-linux.h"
#include "shell/worker_threads.h"

namespace keyloom::shell {
namespace {

// Operations of one window see the shared settings and handles; channel
// events go to that window's page.
class WindowServices : public ShellServices {
 public:
  WindowServices(const ShellSettings& settings, ResourceTable& resources,
                 std::shared_ptr<MainQueue> queue, bool& restart)
      : settings_(settings), resources_(resources), queue_(std::move(queue)), restart_(restart) {}

  void attach(WebKitWebView* view) { view_ = view; }

  const ShellSettings& settings() const override { return settings_; }
  ResourceTable& resources() override { return resources_; }

  void send_to_channel(std::uint64_t id, Json payload) override {
    std::string script =
        channel_delivery_script(id, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    WebKitWebView* view = view_;
    queue_->post([view, script = std::move(script)]() {
      webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }

  void request_restart() override {
    restart_ = true;
    gtk_main_quit();
  }

  void release_instance() override { shell::release_instance(); }

 private:
  const ShellSettings& settings_;
  ResourceTable& resources_;
  std::shared_ptr<MainQueue> queue_;
  bool& restart_;
  WebKitWebView* view_ = nullptr;
};

GdkPixbuf* load_png(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// Every embedded size, so the window manager picks its standard one; a
// 32 x 32 image is made from the largest when none was embedded.
void set_window_icon(GtkWindow* window, const AssetTable* icons) {
  if (icons == nullptr) return;
  GList* list = nullptr;
  GdkPixbuf* largest = nullptr;
  bool has_32 = false;
  for (const EmbeddedAsset& asset : icons->entries) {
    Result<std::string> bytes = decompress(asset);
    if (!bytes) continue;
    GdkPixbuf* pixbuf = load_png(*bytes);
    if (pixbuf == nullptr) continue;
    const int width = gdk_pixbuf_get_width(pixbuf);
    has_32 = has_32 || width == 32;
    if (largest == nullptr || width > gdk_pixbuf_get_width(largest)) largest = pixbuf;
    list = g_list_append(list, pixbuf);
  }
  if (!has_32 && largest != nullptr) {
    list = g_list_append(list, gdk_pixbuf_scale_simple(largest, 32, 32, GDK_INTERP_BILINEAR));
  }
  if (list != nullptr) gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
}

// Whether the web view will show the page's dark scheme: it follows the GTK
// theme, dark when the settings prefer it or the theme is a dark variant.
bool theme_is_dark() {
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &theme, nullptr);
  const std::string name = theme != nullptr ? theme : "";
  g_free(theme);
  const char* forced = g_getenv("GTK_THEME");
  const std::string env = forced != nullptr ? forced : "";
  return prefer_dark != FALSE || name.ends_with("-dark") || name.ends_with(":dark") ||
         env.ends_with(":dark");
}

// The window and the web view in the page's background from the first frame:
// no toolkit grey and no white before the page has painted.
void paint_background(GtkWidget* window, WebKitWebView* view, const WindowSettings& w) {
  const std::string& colour = theme_is_dark() ? w.background_dark : w.background_light;
  GdkRGBA rgba{};
  if (colour.empty() || !gdk_rgba_parse(&rgba, colour.c_str())) return;
  webkit_web_view_set_background_color(view, &rgba);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + colour + "; }";
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(css);
}

gboolean close_window(GtkAccelGroup*, GObject* window, guint, GdkModifierType) {
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

// Ctrl+W and Ctrl+Q, as in other GTK programs. Closing a window ends the
// program (see run), so in the one window both end it as its close button
// does; they come before the page's own keys, a text field's included.
void add_close_keys(GtkWindow* window) {
  GtkAccelGroup* keys = gtk_accel_group_new();
  for (guint key : {GDK_KEY_w, GDK_KEY_q}) {
    gtk_accel_group_connect(keys, key, GDK_CONTROL_MASK, GtkAccelFlags(0),
                            g_cclosure_new(G_CALLBACK(close_window), nullptr, nullptr));
  }
  gtk_window_add_accel_group(window, keys);
  g_object_unref(keys);
}

GtkWidget* create_window(const WindowSettings& w, const AssetTable* icons) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), w.width, w.height);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), w.resizable ? TRUE : FALSE);
  if (w.centred) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  set_window_icon(GTK_WINDOW(window), icons);
  add_close_keys(GTK_WINDOW(window));
  return window;
}

// What the running shell holds: made once per process and never destroyed,
// since worker threads and WebKit's callbacks may still reach it while the
// process ends (and a restart replaces the process instead of returning).
struct ShellState {
  explicit ShellState(ShellSettings s) : settings(std::move(s)) {}

  ShellSettings settings;
  OperationRegistry registry;
  ResourceTable resources;
  Runtime runtime;
  WorkerThreads workers;
  bool restart = false;
  std::vector<std::unique_ptr<WindowServices>> services;
  std::vector<std::unique_ptr<Bridge>> bridges;
  std::vector<GtkWindow*> windows;
};

// A program started from the menu has no terminal: what it started with and
// why it stopped also go to its log file. Made once; never destroyed.
LogFile* start_log(const Identity& identity) {
  static LogFile* const log = [&]() -> LogFile* {
    Result<std::filesystem::path> folder = log_folder(real_environment(), identity.identifier);
    if (!folder) return nullptr;
    return new LogFile(*folder, "keyloom", utc_time_stamp);
  }();
  return log;
}

RunError logged(LogFile* log, RunError error) {
  if (log != nullptr) log->write(error.message);
  return error;
}

ShellState& make_shell_state(ShellSettings settings) {
  static ShellState* const state = new ShellState(std::move(settings));
  return *state;
}

}  // namespace

void clear_inspector_environment(bool keep_automation_server) {
  if (!keep_automation_server) g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

std::optional<RunError> ShellBuilder::run(ShellSettings settings) {
  // Before the web view starts helpers of its own (after a restart the old
  // ones are still ending).
  reap_children_from_before_start();
  // Before anything of WebKit exists: its inspector servers would let any
  // local user read the page and the keys in it.
  clear_inspector_environment(options_.automation);
  LogFile* log = start_log(settings.identity);
  // Before GTK and WebKit start: they read these switches only then.
  const std::vector<std::string> switches = set_engine_switches();
  // Before the display is opened: the name becomes WM_CLASS's instance (and
  // the Wayland app id), which docks match to the desktop file of that name.
  g_set_prgname(settings.identity.identifier.c_str());
  // GTK takes it out of the environment as it opens the display.
  const char* launched_by = g_getenv("DESKTOP_STARTUP_ID");
  const std::string startup_id = launched_by != nullptr ? launched_by : "";
  if (!gtk_init_check(nullptr, nullptr)) {
    return logged(log, RunError{true, settings.identity.product_name +
                                          " needs a graphical display (DISPLAY or WAYLAND_DISPLAY "
                                          "is not set or cannot be opened)"});
  }
  if (settings.windows.empty()) return logged(log, RunError{false, "no window is configured"});
  // GTK derives a capitalised class from the name when it starts; the class
  // must be the identifier itself for docks that match on it alone.
  gdk_set_program_class(settings.identity.identifier.c_str());
  g_set_application_name(settings.identity.product_name.c_str());

  ShellState& state = make_shell_state(std::move(settings));
  const Instance instance = claim_instance(state.settings.identity.identifier, startup_id,
                                           [&state](const std::string& id) {
                                             for (GtkWindow* window : state.windows) {
                                               // The later start's launch time: the window manager
                                               // lets a window it is given to take the focus.
                                               if (!id.empty())
                                                 gtk_window_set_startup_id(window, id.c_str());
                                               gtk_window_present(window);
                                             }
                                           });
  if (instance == Instance::kHandedOver) {
    clear_engine_switches(switches);
    return std::nullopt;
  }
  if (log != nullptr) {
    log->write(state.settings.identity.product_name + " " + state.settings.identity.version +
               " starts; GTK " + std::to_string(gtk_get_major_version()) + "." +
               std::to_string(gtk_get_minor_version()) + "." +
               std::to_string(gtk_get_micro_version()) + ", WebKitGTK " +
               std::to_string(webkit_get_major_version()) + "." +
               std::to_string(webkit_get_minor_version()) + "." +
               std::to_string(webkit_get_micro_version()));
  }
  choose_input_method(instance_bus());
  keep_masks_out_of_primary_selection();
  register_builtin_operations(state.registry);
  for (auto& facility : facilities_) facility->register_operations(state.registry);
  Runtime* runtime = &state.runtime;
  runtime->settings = &state.settings;
  runtime->queue = MainQueue::create();
  runtime->automation = options_.automation;
  Result<std::string> token = new_bridge_token();
  if (!token) return logged(log, RunError{false, token.error()});
  runtime->bridge_token = std::move(*token);

  WebKitWebContext* context = create_web_context(*runtime);
  for (const WindowSettings& w : state.settings.windows) {
    auto* window_services = state.services
                                .emplace_back(std::make_unique<WindowServices>(
                                    state.settings, state.resources, runtime->queue, state.restart))
                                .get();
    auto queue = runtime->queue;
    WorkerThreads* workers = &state.workers;
    // Each window has its own bridge: its services target its own page.
    const Bridge* bridge =
        state.bridges
            .emplace_back(std::make_unique<Bridge>(BridgeDeps{
                runtime->bridge_token, &state.registry, &state.settings.permissions, commands_,
                window_services, [workers](Task task) { return workers->start(std::move(task)); },
                [queue](Task task) { queue->post(std::move(task)); }}))
            .get();
    GtkWidget* window = create_window(w, state.settings.icons);
    WebKitWebView* view = create_web_view(*runtime, context, w, bridge);
    paint_background(window, view, w);
    window_services->attach(view);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    state.windows.push_back(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  // The web and network processes have started with them; what the window
  // starts from now on gets the user's own environment.
  clear_engine_switches(switches);

  gtk_main();

  if (state.restart) {
    release_instance();
    Status s = exec_self();
    return logged(log, RunError{false, s.error()});
  }
  return std::nullopt;
}

}  // namespace keyloom::shell
