/*
 * Puts an icon with a two-item menu in the tray and turns clicks on it into showing the main
 * window or ending the program. Setup gives the icon a callback that holds the app by reference,
 * so the app must outlive the icon's events. Menu choices come by a separate handler, matched by
 * item id, and both paths share one function to show the window.
 */
#include "tray.h"

#include "support/fatal.h"

namespace {

constexpr std::string_view kShowId = "show";
constexpr std::string_view kQuitId = "quit";
constexpr int kQuitExitCode = 0;

}  // namespace

Result<platform::Done> setup_tray(platform::App& app, platform::TrayService& tray) {
  auto show = platform::make_menu_item(std::string(kShowId), "Show TalvoPomodoro", true);
  if (!show) return Error{show.error()};
  auto quit = platform::make_menu_item(std::string(kQuitId), "Quit TalvoPomodoro", true);
  if (!quit) return Error{quit.error()};
  auto menu = platform::make_menu({std::move(*show), std::move(*quit)});
  if (!menu) return Error{menu.error()};

  const auto& icon = app.config().default_window_icon;
  // The icon is dereferenced just below, so this call must not return.
  if (!icon) fatal("no default window icon");

  return tray.add_icon({
      .image = RgbaImage{icon->width, icon->height, icon->rgba},
      .tooltip = "Talvo Pomodoro 🍅",
      .menu = std::move(*menu),
      .on_event = [&app](const platform::TrayIconEvent& event) { on_tray_icon_event(app, event); },
  });
}

void on_tray_menu_event(platform::App& app, std::string_view item_id,
                        const EndProcess& end_process) {
  if (item_id == kShowId) {
    show_main_window(app);
  } else if (item_id == kQuitId) {
    // No logger is installed, so a failed request is not written anywhere.
    if (!app.request_exit(kQuitExitCode)) end_process(kQuitExitCode);
  }
}

void on_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event) {
  // Press and release each arrive as a click; both show the window.
  if (event.kind == platform::TrayIconEvent::Kind::click &&
      event.button == platform::PointerButton::left) {
    show_main_window(app);
  }
}

void show_main_window(platform::App& app) {
  platform::Window* window = app.find_window("main");
  // With no such window the request is dropped silently.
  if (!window) return;
  (void)window->show();
  (void)window->set_focus();
}
