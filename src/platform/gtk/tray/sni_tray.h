#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/tray_service.h"

namespace platform {

// A tray icon as a StatusNotifierItem on the session bus, with its menu
// exported for the host to draw. Shown once a watcher accepts it and a host
// is registered with that watcher.
class SniTrayIcon {
 public:
  enum class Standing {
    shown,    // the watcher took the item and has a host to show it
    refused,  // the watcher did not take the item
    no_host,  // the watcher took the item, but no host has registered with it
  };

  struct Callbacks {
    std::function<void(const std::string& item_id)> menu_chosen;
    // The host asks the program to open the menu itself.
    std::function<void()> context_menu;
    // Called after each `register_with_watcher`, and again whenever the
    // watcher says a host came or went.
    std::function<void(Standing)> standing_changed;
  };

  // Claims a bus name for the item and exports its objects on `bus`.
  static Result<std::unique_ptr<SniTrayIcon>> create(GDBusConnection* bus, const TrayIconSpec& spec,
                                                     std::string id, Callbacks callbacks);
  ~SniTrayIcon();
  SniTrayIcon(const SniTrayIcon&) = delete;
  SniTrayIcon& operator=(const SniTrayIcon&) = delete;

  // Asks the watcher now on the bus to show the item.
  void register_with_watcher();

 private:
  SniTrayIcon(GDBusConnection* bus, const TrayIconSpec& spec, std::string id, Callbacks callbacks);
  Result<Done> publish();
  void report_click(PointerButton button, GVariant* parameters);
  // Acts on a menu event the host sends for entry `entry`.
  void choose(gint32 entry, const char* event);

  static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* get_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GError**, gpointer self);
  static void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* get_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GError**, gpointer self);
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
  // Asks the watcher whether a host is registered with it.
  void ask_for_host();
  static void on_host_answer(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant*, gpointer self);

  GDBusConnection* bus_;
  std::string id_;
  std::string bus_name_;
  TrayIconSpec spec_;
  Callbacks callbacks_;
  guint item_registration_ = 0;
  guint menu_registration_ = 0;
  bool name_owned_ = false;
  bool registered_ = false;  // with the watcher now on the bus
  guint watcher_signals_ = 0;
  GCancellable* cancellable_;
};

}  // namespace platform
