#include <gio/gio.h>

#include <memory>
#include <vector>

#include "platform/tray_service.h"
#include "sni_tray.h"
#include "xembed_tray.h"

namespace platform {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// One icon on whichever tray the desktop has: a StatusNotifierItem while a
// watcher is on the session bus, an XEmbed icon otherwise.
class LinuxTrayIcon {
 public:
  LinuxTrayIcon(App& app, const TrayIconSpec& spec)
      : app_(app),
        id_(next_tray_icon_id()),
        xembed_(spec, id_, [this](const std::string& item) { app_.dispatch_menu_event(item); }) {}

  ~LinuxTrayIcon() {
    if (watch_) g_bus_unwatch_name(watch_);
  }
  LinuxTrayIcon(const LinuxTrayIcon&) = delete;
  LinuxTrayIcon& operator=(const LinuxTrayIcon&) = delete;

  // Without a session bus only the XEmbed icon can show.
  Result<Done> start(GDBusConnection* bus, const TrayIconSpec& spec) {
    if (!bus) return Done{};
    auto sni = SniTrayIcon::create(
        bus, spec, id_,
        {.menu_chosen = [this](const std::string& item) { app_.dispatch_menu_event(item); },
         .context_menu = [this] { xembed_.popup_menu(); },
         .registration_done = [this](bool registered) { xembed_.set_visible(!registered); }});
    if (!sni) return Error{sni.error()};
    sni_ = std::move(*sni);
    // Until the bus says whether a watcher is there, show neither icon.
    xembed_.set_visible(false);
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
    static_cast<LinuxTrayIcon*>(self)->xembed_.set_visible(true);
  }

  App& app_;
  std::string id_;
  XembedTrayIcon xembed_;
  std::unique_ptr<SniTrayIcon> sni_;
  guint watch_ = 0;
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
