#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "platform/shell.h"
#include "platform/window_fit.h"
#include "webkit/webkit_web_view.h"

namespace platform {

// A top-level window holding one web view, built from its settings.
class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(const WindowSettings& settings, const RgbaImage* icon, WebKitWebContext* context,
                 PaintPath paint, WindowEventHandler on_event, PageLossHandler on_page_lost);
  ~GtkShellWindow() override;
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  const std::string& label() const override { return label_; }
  Result<Done> show() override;
  Result<Done> hide() override;
  Result<Done> set_focus() override;
  bool is_visible() const override;
  void toggle_maximize() override;
  WebView& web_view() override { return view_; }

  WebKitShellView& shell_view() { return view_; }
  // Shows the window as its settings ask, once its web view is prepared.
  void open(const WindowSettings& settings);

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static gboolean on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static void on_monitors_changed(gpointer self);
  void deliver(WindowEvent& event);
  // Sizes the window for its monitor's work area: smaller than its settings
  // ask, with the page zoomed to match, where they do not fit with the frame.
  FittedClient fit_size(const FitBasis& basis);
  // Fits the window anew where what the fit depends on has changed.
  void refit();
  // Follows changes of the monitor the window is on.
  void watch_monitor(GdkMonitor* monitor);

  std::string label_;
  WindowEventHandler on_event_;
  bool resizable_;
  bool maximizable_;
  WindowSettings settings_;
  double zoom_ = 1.0;
  std::optional<FitBasis> fitted_;
  // The monitor of the last fit and the frame's place after it.
  std::optional<FitPlace> fitted_place_;
  // Placed inside the work area once, with its frame known; never moved since.
  bool placed_ = false;
  GdkMonitor* watched_monitor_ = nullptr;  // referenced while watched
  GtkWindow* window_;                      // nullptr once destroyed
  GdkDisplay* display_;
  WebKitShellView view_;
};

}  // namespace platform
