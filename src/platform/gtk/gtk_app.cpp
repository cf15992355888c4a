#include <gtk/gtk.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "gtk_window.h"
#include "platform/hooked_app.h"
#include "support/fatal.h"
#include "webkit/egl_renderer.h"
#include "webkit/gpu_device.h"
#include "webkit/paint_path.h"
#include "webkit/webkit_context.h"

namespace platform {
namespace {

PaintPath paint_path() {
#ifdef TALVO_AUTOMATION
  // Tests compare the two paths on one machine.
  if (const char* forced = g_getenv("TALVO_PAINT_PATH"))
    return std::string_view(forced) == "flat" ? PaintPath::flat : PaintPath::composited;
#endif
  // Starting a renderer only to read its name is a large share of the
  // start-up; without a GPU it can only be a software one.
  if (!has_gpu_device()) return PaintPath::flat;
  return choose_paint_path(egl_renderer_name(gdk_display_get_default()));
}

class GtkShellApp final : public HookedApp {
 public:
  GtkShellApp(AppConfig config, Hooks hooks, std::optional<SandboxProbe> sandbox)
      : HookedApp(std::move(config), std::move(hooks)), paint_(paint_path()) {
    context_ = make_web_context(std::move(sandbox), [this] { return automation_view(); });
  }

  ~GtkShellApp() override {
    windows_.clear();
    g_object_unref(context_);
  }

  Window* find_window(std::string_view label) override {
    for (auto& window : windows_) {
      if (window->label() == label) return window.get();
    }
    return nullptr;
  }

  Result<Done> request_exit(int code) override {
    if (!running_) return Error{"the event loop is not running"};
    exit_code_ = code;
    g_main_context_invoke(nullptr, quit_loop, nullptr);
    return Done{};
  }

  int run() override {
    running_ = true;
    g_idle_add(start, this);
    gtk_main();
    running_ = false;
    windows_.clear();
    return exit_code_;
  }

 private:
  static gboolean quit_loop(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }

  // The event loop is ready: the configured windows first, then the setup
  // hook. The hook runs from the loop's next idle turn, once the windows'
  // map requests have gone out and the loop has handled what came back, so
  // that its work does not hold the windows back.
  static gboolean start(gpointer self) {
    auto* app = static_cast<GtkShellApp*>(self);
    if (auto made = app->create_windows(); !made) fatal("Failed to setup app: " + made.error());
    gdk_display_flush(gdk_display_get_default());
    g_idle_add(setup_when_idle, self);
    return G_SOURCE_REMOVE;
  }

  static gboolean setup_when_idle(gpointer self) {
    static_cast<GtkShellApp*>(self)->run_setup_hook();
    return G_SOURCE_REMOVE;
  }

  Result<Done> create_windows() {
    const RgbaImage* icon = config().default_window_icon ? &*config().default_window_icon : nullptr;
    for (const WindowSettings& settings : config().windows) {
      if (!settings.create) continue;
      if (find_window(settings.label)) {
        return Error{"a window labelled '" + settings.label + "' already exists"};
      }
      auto& window = *windows_.emplace_back(std::make_unique<GtkShellWindow>(
          settings, icon, context_, paint_, window_event_handler(),
          [this](PageLoss loss, const std::function<void()>& reload) {
            recover_page(loss, reload);
          }));
      if (auto prepared = prepare_web_view(window.web_view()); !prepared) return prepared;
      window.shell_view().load(settings.url);
      window.open(settings);
    }
    return Done{};
  }

  // A WebDriver session may ask for its view before the loop has made the
  // windows; the start-up already queued on the loop makes them.
  WebKitWebView* automation_view() {
    while (running_ && windows_.empty()) g_main_context_iteration(nullptr, TRUE);
    return windows_.empty() ? nullptr : windows_.front()->shell_view().view();
  }

  PaintPath paint_;  // chosen before any web view exists
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<GtkShellWindow>> windows_;
  std::atomic<bool> running_ = false;
  std::atomic<int> exit_code_ = 0;
};

}  // namespace

Result<std::unique_ptr<App>> AppBuilder::build(AppConfig config) && {
  // The program reads no command line; the toolkit gets none. The window's
  // class (X11) and app id (Wayland) are the application id, so that desktops
  // match the window with its desktop entry.
  const char* app_id = config.identity.identifier.c_str();
  g_set_prgname(app_id);
  // Runs while the toolkit connects to the display.
  std::optional<SandboxProbe> sandbox = start_sandbox_probe();
  if (!gtk_init_check(nullptr, nullptr)) {
    return Error{"cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)"};
  }
  gdk_set_program_class(app_id);
  g_set_application_name("Talvo Pomodoro");
  return std::unique_ptr<App>(
      std::make_unique<GtkShellApp>(std::move(config), std::move(hooks_), std::move(sandbox)));
}

void run_on_main_thread(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace platform
