#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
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
// watcher with a host is on the session bus, an XEmbed icon otherwise where
// the display is X's. Wherever the icon cannot show, or shows elsewhere than
// the desktop meant, standard error says so in one line; without any icon the
// window is brought back by starting the program again.
class LinuxTrayIcon {
 public:
  LinuxTrayIcon(App& app, const TrayIconSpec& spec) : app_(app), id_(next_tray_icon_id()) {
    if (can_embed_icons()) {
      xembed_.emplace(
          spec, id_, [this](const std::string& item) { app_.dispatch_menu_event(item); },
          [this](bool embedded) { embedding_changed(embedded); });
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
      show_fallback("there is no session bus", Fallback::expected);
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
         .standing_changed = [this](SniTrayIcon::Standing standing) { stood(standing); }});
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
  // Whether the desktop meant its status-notifier watcher to show the icon.
  enum class Fallback { expected, instead_of_watcher };

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    static_cast<LinuxTrayIcon*>(self)->sni_->register_with_watcher();
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<LinuxTrayIcon*>(self)->show_fallback("no status-notifier host is running",
                                                     Fallback::expected);
  }

  void stood(SniTrayIcon::Standing standing) {
    switch (standing) {
      case SniTrayIcon::Standing::shown:
        if (xembed_) xembed_->set_visible(false);
        told_.clear();
        break;
      case SniTrayIcon::Standing::refused:
        show_fallback("the status-notifier watcher did not take the tray icon",
                      Fallback::instead_of_watcher);
        break;
      case SniTrayIcon::Standing::no_host:
        show_fallback("the status-notifier watcher has no host to show the tray icon",
                      Fallback::instead_of_watcher);
        break;
    }
  }

  // The icon stays made while no tray runs: a tray that starts later takes
  // it in, as a user starting their panel after the program expects.
  void show_fallback(const char* why, Fallback fallback) {
    why_ = why;
    if (!xembed_) {
      tell(std::string("no tray icon: ") + why +
           "; start the program again to bring its window back");
      return;
    }
    xembed_->set_visible(true);
    if (!xembed_->tray_running()) {
      tell_no_tray();
    } else if (fallback == Fallback::instead_of_watcher) {
      tell(std::string("the tray icon is in the system tray instead: ") + why);
    }
  }

  void tell_no_tray() {
    tell("no tray icon yet: " + why_ +
         ", and no system tray is running; the icon shows when one starts, until then start the "
         "program again to bring its window back");
  }

  void embedding_changed(bool embedded) {
    if (!xembed_->visible()) return;
    if (embedded) {
      told_.clear();
    } else if (!xembed_->tray_running()) {
      tell_no_tray();
    }
  }

  // One line for each state the icon comes to, not again while it stays there.
  void tell(const std::string& line) {
    if (line == told_) return;
    told_ = line;
    std::fprintf(stderr, "talvo-pomodoro: %s\n", line.c_str());
  }

  App& app_;
  std::string id_;
  std::optional<XembedTrayIcon> xembed_;
  std::unique_ptr<SniTrayIcon> sni_;
  guint watch_ = 0;
  std::string why_;   // why the XEmbed icon stands in for a status-notifier one
  std::string told_;  // the last line told, until the icon shows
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
