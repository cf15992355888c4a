#include "gtk_window.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

int zoomed(std::uint32_t logical, double zoom) {
  return static_cast<int>(std::lround(logical * zoom));
}

// The window's size and its limits, all shrunk by `zoom` where the monitor
// is too small for them.
void apply_size(GtkWindow* window, GtkWidget* content, const WindowSettings& s, double zoom) {
  const int width = zoomed(s.width, zoom);
  const int height = zoomed(s.height, zoom);
  // A window that cannot be resized takes its content's requested size.
  if (s.resizable) {
    gtk_window_set_default_size(window, width, height);
  } else {
    gtk_widget_set_size_request(content, width, height);
    gtk_window_resize(window, width, height);
  }
  GdkGeometry hints{};
  int mask = 0;
  if (s.min_width || s.min_height) {
    hints.min_width = zoomed(s.min_width.value_or(0), zoom);
    hints.min_height = zoomed(s.min_height.value_or(0), zoom);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    hints.max_width = s.max_width ? zoomed(*s.max_width, zoom) : G_MAXSHORT;
    hints.max_height = s.max_height ? zoomed(*s.max_height, zoom) : G_MAXSHORT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask)
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

void apply_geometry(GtkWindow* window, GtkWidget* content, const WindowSettings& s) {
  apply_size(window, content, s, 1.0);
  gtk_window_set_resizable(window, s.resizable);
  if (s.x && s.y) gtk_window_move(window, static_cast<int>(*s.x), static_cast<int>(*s.y));
  if (s.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

// Where the window is first sized, before it is shown.
GdkMonitor* first_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// The monitors a fit chooses among: all of them where the window's place on
// the screen is known (X); on Wayland, where a client is not told where its
// window lies, the one the compositor puts it on.
std::vector<MonitorArea> fit_candidates(GdkDisplay* display, GdkWindow* shown) {
  std::vector<MonitorArea> candidates;
  const auto add = [&](GdkMonitor* monitor) {
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    candidates.push_back({monitor, {area.x, area.y, area.width, area.height}});
  };
  if (GDK_IS_X11_DISPLAY(display)) {
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      add(gdk_display_get_monitor(display, i));
  } else {
    add(gdk_display_get_monitor_at_window(display, shown));
  }
  return candidates;
}

ScreenArea work_area_of(GdkMonitor* monitor) {
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  return {work.x, work.y, work.width, work.height};
}

// What the fit depends on, for a window whose frame covers `outer` (or, not
// yet shown, nothing). The frame is what surrounds the client area: the
// window manager's (X) or the title bar and shadow the toolkit draws itself
// (Wayland), the shadow counted as well, so that the title bar always shows.
// Until the window is framed, the client area alone is fitted.
FitBasis basis_of(GtkWindow* window, GdkMonitor* monitor, const GdkRectangle* outer) {
  FitBasis basis{.monitor = monitor,
                 .work = work_area_of(monitor),
                 .scale = gdk_monitor_get_scale_factor(monitor)};
  if (!outer) return basis;
  int client_width = 0;
  int client_height = 0;
  gtk_window_get_size(window, &client_width, &client_height);
  basis.frame_width = std::max(0, outer->width - client_width);
  basis.frame_height = std::max(0, outer->height - client_height);
  return basis;
}

}  // namespace

GtkShellWindow::GtkShellWindow(const WindowSettings& settings, const RgbaImage* icon,
                               WebKitWebContext* context, PaintPath paint,
                               WindowEventHandler on_event, PageLossHandler on_page_lost)
    : label_(settings.label),
      on_event_(std::move(on_event)),
      resizable_(settings.resizable),
      maximizable_(settings.maximizable),
      settings_(settings),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      display_(gtk_widget_get_display(GTK_WIDGET(window_))),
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
  // Sized before it is first shown; placed once shown and framed.
  if (GdkMonitor* monitor = first_monitor(display_)) fit_size(basis_of(window_, monitor, nullptr));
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
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect_swapped(display_, "monitor-added", G_CALLBACK(on_monitors_changed), this);
  g_signal_connect_swapped(display_, "monitor-removed", G_CALLBACK(on_monitors_changed), this);
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_VISIBILITY_NOTIFY_MASK);
  g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
}

GtkShellWindow::~GtkShellWindow() {
  on_event_ = nullptr;
  g_signal_handlers_disconnect_by_data(display_, this);
  if (watched_monitor_) {
    g_signal_handlers_disconnect_by_data(watched_monitor_, this);
    g_object_unref(watched_monitor_);
  }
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

FittedClient GtkShellWindow::fit_size(const FitBasis& basis) {
  const FittedClient fit =
      fit_client_area(static_cast<int>(settings_.width), static_cast<int>(settings_.height),
                      basis.frame_width, basis.frame_height, basis.work.width, basis.work.height);
  if (fit.zoom != zoom_) {
    zoom_ = fit.zoom;
    apply_size(window_, view_.widget(), settings_, zoom_);
    webkit_web_view_set_zoom_level(view_.view(), zoom_);
  }
  return fit;
}

void GtkShellWindow::refit() {
  if (!window_ || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkRectangle outer{};
  gdk_window_get_frame_extents(shown, &outer);
  const std::vector<MonitorArea> candidates = fit_candidates(display_, shown);
  if (candidates.empty()) return;
  auto* monitor = static_cast<GdkMonitor*>(
      const_cast<void*>(fit_monitor(candidates, {outer.x, outer.y, outer.width, outer.height},
                                    fitted_place_ ? &*fitted_place_ : nullptr)));
  watch_monitor(monitor);
  const FitBasis now = basis_of(window_, monitor, &outer);
  const FitStep step = fit_step(fitted_ ? &*fitted_ : nullptr, now, placed_);
  fitted_place_ = FitPlace{monitor, outer.x, outer.y};
  if (step == FitStep::none) return;
  fitted_ = now;
  const FittedClient fit = fit_size(now);
  if (step != FitStep::place) return;
  placed_ = now.frame_width || now.frame_height;
  // A frame reaching past the work area is moved back inside it. Where the
  // window system keeps the position to itself (Wayland) this asks nothing.
  const ScreenArea& work = now.work;
  const int outer_width = fit.width + now.frame_width;
  const int outer_height = fit.height + now.frame_height;
  const int x = std::clamp(outer.x, work.x, std::max(work.x, work.x + work.width - outer_width));
  const int y = std::clamp(outer.y, work.y, std::max(work.y, work.y + work.height - outer_height));
  if (x == outer.x && y == outer.y) return;
  gtk_window_move(window_, x, y);
  fitted_place_->x = x;
  fitted_place_->y = y;
}

void GtkShellWindow::watch_monitor(GdkMonitor* monitor) {
  if (monitor == watched_monitor_) return;
  if (watched_monitor_) {
    g_signal_handlers_disconnect_by_data(watched_monitor_, this);
    g_object_unref(watched_monitor_);
  }
  watched_monitor_ = GDK_MONITOR(g_object_ref(monitor));
  // Its work area, scale or geometry: none of them comes with a configure event.
  g_signal_connect_swapped(monitor, "notify", G_CALLBACK(on_monitors_changed), this);
}

void GtkShellWindow::on_monitors_changed(gpointer self) {
  static_cast<GtkShellWindow*>(self)->refit();
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->refit();
  return FALSE;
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
