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

  XembedTrayIcon(const TrayIconSpec& spec, std::string id, MenuChosen on_menu);
  ~XembedTrayIcon();
  XembedTrayIcon(const XembedTrayIcon&) = delete;
  XembedTrayIcon& operator=(const XembedTrayIcon&) = delete;

  void set_visible(bool visible);
  // Opens the menu at the pointer.
  void popup_menu();

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer self);
  static void on_item_activated(GtkMenuItem* item, gpointer self);

  std::string id_;
  TrayIconEventHandler on_event_;
  MenuChosen on_menu_;
  GtkStatusIcon* icon_;
  GtkWidget* menu_;
};

}  // namespace platform
