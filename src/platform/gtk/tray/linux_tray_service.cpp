#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "platform/tray_service.h"
#include "sni_tray.h"
#include "xembed_tray.h"

namespace platform {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// Only an X display can hold an icon that the tray embeds (XEmbed).
bool can_embed_icons() { return GDK_IS_X11_DISPLAY(gdk_display_get_default()); }

// One icon on whichever tray the desktop has: a StatusNotifierItem while a
// watcher is on the session bus, an XEmbed icon otherwise where the display
// is X's. With neither, the window is brought back by starting the program
// again, and standard error says so.
class LinuxTrayIcon {
 public:
  LinuxTrayIcon(App& app, const TrayIconSpec& spec) : app_(app), id_(next_tray_icon_id()) {
    if (can_embed_icons()) {
      xembed_.emplace(spec, id_,
                      [this](const std::string& item) { app_.dispatch_menu_event(item); });
    }
  }

  ~LinuxTrayIcon() {
    if (watch_) g_bus_unwatch_name(watch_);
  }
  LinuxTrayIcon(const LinuxTrayIcon&) = delete;
  LinuxTrayIcon& operator=(const LinuxTrayIcon&) = delete;

  // Without a session bus only the XEmbed icon can show.
  Result<Done> start(GDBusConnection* bus, const TrayIconSpec& spec) {
    if (!bus) {
      show_fallback("there is no session bus");
      return Done{};
    }
    auto sni = SniTrayIcon::create(
        bus, spec, id_,
        {.menu_chosen = [this](const std::string& item) { app_.dispatch_menu_event(item); },
         // A menu the program opens itself needs a window of its own to hang from,
         // which Wayland does not give a tray icon: there the host's menu serves.
         .context_menu =
             [this] {
               if (xembed_) xembed_->popup_menu();
             },
         .registration_done =
             [this](bool registered) {
               if (registered) {
                 shown_on_host();
               } else {
                 show_fallback("the status-notifier watcher did not take the tray icon");
               }
             }});
    if (!sni) return Error{sni.error()};
    sni_ = std::move(*sni);
    // Until the bus says whether a watcher is there, show neither icon.
    if (xembed_) xembed_->set_visible(false);
    watch_ =
        g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, on_watcher_vanished, this, nullptr);
    return Done{};
  }

 private:
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    static_cast<LinuxTrayIcon*>(self)->sni_->register_with_watcher();
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<LinuxTrayIcon*>(self)->show_fallback("no status-notifier host is running");
  }

  void shown_on_host() {
    if (xembed_) xembed_->set_visible(false);
    told_no_tray_ = false;
  }

  void show_fallback(const char* why) {
    if (xembed_) {
      xembed_->set_visible(true);
      return;
    }
    if (told_no_tray_) return;
    told_no_tray_ = true;
    std::fprintf(stderr,
                 "talvo-pomodoro: no tray icon: %s; start the program again to bring its window "
                 "back\n",
                 why);
  }

  App& app_;
  std::string id_;
  std::optional<XembedTrayIcon> xembed_;
  std::unique_ptr<SniTrayIcon> sni_;
  guint watch_ = 0;
  bool told_no_tray_ = false;
};

class LinuxTrayService final : public TrayService {
 public:
  explicit LinuxTrayService(App& app) : app_(app) {}

  ~LinuxTrayService() override {
    icons_.clear();
    if (bus_) g_object_unref(bus_);
  }

  Result<Done> add_icon(TrayIconSpec spec) override {
    if (auto image = check_icon_image(spec.image); !image) return image;
    if (!bus_looked_up_) {
      bus_looked_up_ = true;
      bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    auto icon = std::make_unique<LinuxTrayIcon>(app_, spec);
    if (auto started = icon->start(bus_, spec); !started) return started;
    icons_.push_back(std::move(icon));
    return Done{};
  }

 private:
  App& app_;
  bool bus_looked_up_ = false;
  GDBusConnection* bus_ = nullptr;
  std::vector<std::unique_ptr<LinuxTrayIcon>> icons_;
};

}  // namespace

std::unique_ptr<TrayService> make_tray_service(App& app) {
  return std::make_unique<LinuxTrayService>(app);
}

}  // namespace platform
