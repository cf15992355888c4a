#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "config/app_config.h"
#include "platform/shell.h"
#include "platform/single_instance.h"
#include "platform/tray_service.h"
#include "support/fatal.h"
#include "support/spawn_thread.h"
#include "timer/timer_commands.h"
#include "tray.h"
#include "webview_bridge.h"

namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;
constexpr int kConfigFailedExitCode = 101;

// The process ends within the event loop, so nothing is left to release but
// what the system takes back.
void end_process(int code) { std::exit(code); }

void on_menu_event(platform::App& app, std::string_view item_id) {
  on_tray_menu_event(app, item_id, end_process);
}

// Closing a window only hides it; the page stays loaded and keeps receiving events.
void on_window_event(platform::Window& window, platform::WindowEvent& event) {
  if (event.kind != platform::WindowEvent::Kind::close_requested) return;
  (void)window.hide();
  event.prevent_close();
}

std::optional<CommandOutcome> on_command(std::string_view name, const CallArgs& args,
                                         const std::shared_ptr<EventEmitter>& events) {
  return handle_command(name, args, TimerHost{events});
}

}  // namespace

int main() {
  // The shell keeps the tray, and so its icon, until the process ends.
  std::unique_ptr<platform::TrayService> tray;
  platform::AppBuilder builder;
  builder
      .setup([&tray](platform::App& app) {
        tray = platform::make_tray_service(app);
        return setup_tray(app, *tray);
      })
      .on_menu_event(on_menu_event)
      .on_window_event(on_window_event)
      .invoke_handler(on_command)
      .on_web_view_created(attach_bridge());

  std::optional<Result<AppConfig>> config;
  auto built = run_on_thread(kConfigStackBytes, [&config] { config.emplace(build_app_config()); });
  if (!built) fatal("unable to create thread with 8MiB stack: " + built.error());
  if (!config->has_value()) {
    std::fprintf(stderr, "failed to create the generated configuration context: %s\n",
                 config->error().c_str());
    return kConfigFailedExitCode;
  }

  auto app = std::move(builder).build(std::move(config->value()));
  if (!app) fatal("error while running the application: " + app.error());

  // A second launch brings back the running program's window instead.
  auto instance = platform::claim_single_instance((*app)->config().identity.identifier,
                                                  [&app] { show_main_window(**app); });
  if (!instance) return 0;
  return (*app)->run();
}
