#include "gtk_window.h"

namespace platform {
namespace {

Error destroyed() { return Error{"the window has been destroyed"}; }

void free_pixels(guchar*, gpointer bytes) { g_bytes_unref(static_cast<GBytes*>(bytes)); }

GdkPixbuf* pixbuf_from(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  return gdk_pixbuf_new_from_data(static_cast<const guchar*>(g_bytes_get_data(bytes, nullptr)),
                                  GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(image.width * 4),
                                  free_pixels, bytes);
}

void apply_geometry(GtkWindow* window, GtkWidget* content, const WindowSettings& s) {
  const int width = static_cast<int>(s.width);
  const int height = static_cast<int>(s.height);
  // A window that cannot be resized takes its content's requested size.
  if (s.resizable) {
    gtk_window_set_default_size(window, width, height);
  } else {
    gtk_widget_set_size_request(content, width, height);
  }
  GdkGeometry hints{};
  int mask = 0;
  if (s.min_width || s.min_height) {
    hints.min_width = static_cast<int>(s.min_width.value_or(0));
    hints.min_height = static_cast<int>(s.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    hints.max_width = static_cast<int>(s.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(s.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask)
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_resizable(window, s.resizable);
  if (s.x && s.y) gtk_window_move(window, static_cast<int>(*s.x), static_cast<int>(*s.y));
  if (s.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

}  // namespace

GtkShellWindow::GtkShellWindow(const WindowSettings& settings, const RgbaImage* icon,
                               WebKitWebContext* context, PaintPath paint,
                               WindowEventHandler on_event, PageLossHandler on_page_lost)
    : label_(settings.label),
      on_event_(std::move(on_event)),
      resizable_(settings.resizable),
      maximizable_(settings.maximizable),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      view_(context, settings, paint, std::move(on_page_lost)) {
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, settings.title.c_str());
  if (icon && !icon->rgba.empty()) {
    GdkPixbuf* pixbuf = pixbuf_from(*icon);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(window_), view_.widget());
  apply_geometry(window_, view_.widget(), settings);
  gtk_window_set_decorated(window_, settings.decorations);
  gtk_window_set_skip_taskbar_hint(window_, settings.skip_taskbar);
  gtk_window_set_keep_above(window_, settings.always_on_top);
  gtk_window_set_focus_on_map(window_, settings.focus);
  if (settings.maximized) gtk_window_maximize(window_);
  if (settings.fullscreen) gtk_window_fullscreen(window_);

  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_VISIBILITY_NOTIFY_MASK);
  g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
}

GtkShellWindow::~GtkShellWindow() {
  on_event_ = nullptr;
  // The destroy handler drops the window's reference.
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void GtkShellWindow::open(const WindowSettings& settings) {
  if (!settings.visible) return;
  gtk_widget_show_all(GTK_WIDGET(window_));
  if (settings.focus) gtk_window_present(window_);
}

Result<Done> GtkShellWindow::show() {
  if (!window_) return destroyed();
  gtk_widget_show_all(GTK_WIDGET(window_));
  return Done{};
}

Result<Done> GtkShellWindow::hide() {
  if (!window_) return destroyed();
  gtk_widget_hide(GTK_WIDGET(window_));
  return Done{};
}

Result<Done> GtkShellWindow::set_focus() {
  if (!window_) return destroyed();
  gtk_window_present(window_);
  return Done{};
}

bool GtkShellWindow::is_visible() const {
  return window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}

void GtkShellWindow::toggle_maximize() {
  if (!window_ || !maximizable_ || !resizable_) return;
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void GtkShellWindow::deliver(WindowEvent& event) {
  if (on_event_) on_event_(*this, event);
}

// The window manager draws the controls; it is told which functions to offer.
void GtkShellWindow::on_realize(GtkWidget* widget, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  int removed = 0;
  if (!window->maximizable_) removed |= GDK_FUNC_MAXIMIZE;
  if (!window->resizable_) removed |= GDK_FUNC_RESIZE;
  // With GDK_FUNC_ALL set, the other flags name the functions taken away.
  if (removed) {
    gdk_window_set_functions(gtk_widget_get_window(widget),
                             static_cast<GdkWMFunction>(GDK_FUNC_ALL | removed));
  }
}

// A window that other windows cover entirely shows nothing, but the web view
// keeps painting its animation unless it is unmapped, as for a hidden window.
// Only where the window system reports it (X without a compositor).
gboolean GtkShellWindow::on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer self) {
  GtkWidget* view = static_cast<GtkShellWindow*>(self)->view_.widget();
  gtk_widget_set_child_visible(view, event->state != GDK_VISIBILITY_FULLY_OBSCURED);
  return FALSE;
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  WindowEvent event{WindowEvent::Kind::close_requested};
  static_cast<GtkShellWindow*>(self)->deliver(event);
  return event.close_prevented;
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  WindowEvent event{WindowEvent::Kind::focused};
  static_cast<GtkShellWindow*>(self)->deliver(event);
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  WindowEvent event{WindowEvent::Kind::unfocused};
  static_cast<GtkShellWindow*>(self)->deliver(event);
  return FALSE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  GtkWindow* gone = window->window_;
  window->window_ = nullptr;
  WindowEvent event{WindowEvent::Kind::destroyed};
  window->deliver(event);
  g_object_unref(gone);
}

}  // namespace platform
