#include <cstdio>
#include <optional>

#include "app_config.h"
#include "fatal.h"
#include "platform/shell.h"
#include "spawn_thread.h"
#include "timer_commands.h"

namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;
constexpr int kConfigFailedExitCode = 101;

Result<platform::Done> setup(platform::App&) { return platform::Done{}; }

void on_menu_event(platform::App&, std::string_view) {}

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
  platform::AppBuilder builder;
  builder.setup(setup)
      .on_menu_event(on_menu_event)
      .on_window_event(on_window_event)
      .invoke_handler(on_command);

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
  return (*app)->run();
}
