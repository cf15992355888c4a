#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/tray_service.h"

namespace platform {

// A tray icon for desktops whose tray embeds X windows (XEmbed), with its
// popup menu. Also lends its menu to hosts that ask the program to show one.
class XembedTrayIcon {
 public:
  using MenuChosen = std::function<void(const std::string& item_id)>;
  // Whether a tray holds the icon now: it loses it when the tray ends, and a
  // tray that starts later takes it in.
  using EmbeddedChanged = std::function<void(bool embedded)>;

  XembedTrayIcon(const TrayIconSpec& spec, std::string id, MenuChosen on_menu,
                 EmbeddedChanged embedded_changed);
  ~XembedTrayIcon();
  XembedTrayIcon(const XembedTrayIcon&) = delete;
  XembedTrayIcon& operator=(const XembedTrayIcon&) = delete;

  void set_visible(bool visible);
  bool visible() const;
  // Whether a system tray runs on the icon's screen to take the icon in.
  bool tray_running() const;
  // Opens the menu at the pointer.
  void popup_menu();

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer self);
  static void on_item_activated(GtkMenuItem* item, gpointer self);
  static void on_embedded(GtkStatusIcon*, GParamSpec*, gpointer self);

  std::string id_;
  TrayIconEventHandler on_event_;
  MenuChosen on_menu_;
  EmbeddedChanged on_embedded_;
  GtkStatusIcon* icon_;
  GtkWidget* menu_;
};

}  // namespace platform
