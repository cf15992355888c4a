// GtkStatusIcon is deprecated in GTK 3 but remains its only XEmbed tray icon.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include "xembed_tray.h"

#include <gdk/gdkx.h>

#include <string>

namespace platform {
namespace {

constexpr const char* kItemIdKey = "talvo-item-id";

GdkPixbuf* pixbuf_from(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

PointerButton button_of(guint button) {
  switch (button) {
    case GDK_BUTTON_PRIMARY:
      return PointerButton::left;
    case GDK_BUTTON_MIDDLE:
      return PointerButton::middle;
    default:
      return PointerButton::right;
  }
}

}  // namespace

XembedTrayIcon::XembedTrayIcon(const TrayIconSpec& spec, std::string id, MenuChosen on_menu,
                               EmbeddedChanged embedded_changed)
    : id_(std::move(id)),
      on_event_(spec.on_event),
      on_menu_(std::move(on_menu)),
      on_embedded_(std::move(embedded_changed)) {
  GdkPixbuf* pixbuf = pixbuf_from(spec.image);
  icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  gtk_status_icon_set_tooltip_text(icon_, spec.tooltip.c_str());
  gtk_status_icon_set_title(icon_, spec.tooltip.c_str());
  gtk_status_icon_set_name(icon_, g_get_prgname());

  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  for (const MenuItem& item : spec.menu.items) {
    // A plain label: no mnemonic, so underscores show as written.
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(on_item_activated), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
  }
  gtk_widget_show_all(menu_);

  g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup_menu), this);
  g_signal_connect(icon_, "notify::embedded", G_CALLBACK(on_embedded), this);
}

XembedTrayIcon::~XembedTrayIcon() {
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

void XembedTrayIcon::set_visible(bool visible) { gtk_status_icon_set_visible(icon_, visible); }

bool XembedTrayIcon::visible() const { return gtk_status_icon_get_visible(icon_); }

// A system tray owns the selection named after the screen; the icon asks its
// owner to dock it, and watches for a new owner.
bool XembedTrayIcon::tray_running() const {
  GdkScreen* screen = gtk_status_icon_get_screen(icon_);
  GdkDisplay* display = gdk_screen_get_display(screen);
  const std::string selection =
      "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  return XGetSelectionOwner(gdk_x11_display_get_xdisplay(display),
                            gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) !=
         None;
}

void XembedTrayIcon::popup_menu() {
  GdkEvent* trigger = gtk_get_current_event();
  gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
  if (trigger) gdk_event_free(trigger);
}

gboolean XembedTrayIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* icon = static_cast<XembedTrayIcon*>(self);
  TrayIconEvent reported{.button = button_of(event->button),
                         .icon_id = icon->id_,
                         .x = static_cast<int>(event->x_root),
                         .y = static_cast<int>(event->y_root)};
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      reported.state = ButtonState::down;
      break;
    case GDK_BUTTON_RELEASE:
      reported.state = ButtonState::up;
      break;
    case GDK_2BUTTON_PRESS:
      reported.kind = TrayIconEvent::Kind::double_click;
      break;
    default:
      return FALSE;
  }
  if (icon->on_event_) icon->on_event_(reported);
  // The status icon opens the menu by itself only on a right click; a left
  // press opens it as well, after the handler has shown the window.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) icon->popup_menu();
  return FALSE;
}

void XembedTrayIcon::on_popup_menu(GtkStatusIcon*, guint, guint, gpointer self) {
  static_cast<XembedTrayIcon*>(self)->popup_menu();
}

void XembedTrayIcon::on_embedded(GtkStatusIcon* icon, GParamSpec*, gpointer self) {
  auto* tray_icon = static_cast<XembedTrayIcon*>(self);
  if (tray_icon->on_embedded_) tray_icon->on_embedded_(gtk_status_icon_is_embedded(icon));
}

void XembedTrayIcon::on_item_activated(GtkMenuItem* item, gpointer self) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  static_cast<XembedTrayIcon*>(self)->on_menu_(id);
}

}  // namespace platform
