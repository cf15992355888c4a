#pragma once

#include <windows.h>

#include <string>

#include "platform/shell.h"
#include "webview2/webview2_view.h"
#include "window_icons.h"

namespace platform {

// A top-level window with a fixed client area in logical pixels, built from
// its settings; its icon is the executable's icon group.
class Win32Window final : public Window {
 public:
  Win32Window(const WindowSettings& settings, WORD icon_resource, WindowEventHandler on_event,
              PageLossHandler on_page_lost);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  const std::string& label() const override { return label_; }
  Result<Done> show() override;
  Result<Done> hide() override;
  Result<Done> set_focus() override;
  bool is_visible() const override;
  void toggle_maximize() override;
  WebView& web_view() override { return view_; }

  // False when the system refused to make the window.
  bool created() const { return hwnd_ != nullptr; }
  // Starts the page in the window's web view, once the view is prepared.
  Result<Done> start_page(const std::string& app_id);
  // Shows the window as its settings ask, once its web view is prepared.
  void open();

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void deliver(WindowEvent& event);
  // The frame's size for a client area of the logical size at `dpi`, or as
  // much of it as `work` holds, and the page's zoom to match.
  struct Frame {
    int width;
    int height;
    double zoom;
  };
  Frame frame_for(UINT dpi, const RECT& work) const;
  static RECT work_area(HMONITOR monitor);
  // Sizes the frame and moves it inside `work`, from `at` on.
  void place_in(const RECT& work, const Frame& frame, POINT at);
  // Sizes the frame for `dpi` at `top_left`, or where the window is, inside
  // that monitor's work area: its first placement.
  void fit_client_area(UINT dpi, const POINT* top_left);
  // Sizes the frame anew for its monitor where the page's scale, the frame or
  // the work area has changed; a window the user placed is not moved.
  void resize_in_place(UINT dpi);
  void follow_dpi_change(UINT dpi, const RECT& suggested);
  void follow_page_scale(double scale);

  std::string label_;
  WindowSettings settings_;
  WindowEventHandler on_event_;
  DWORD style_;
  HWND hwnd_ = nullptr;
  WebView2View view_;
  WORD icon_resource_;
  // The user's text size, by which the page is larger than its logical size.
  double text_scale_ = 1.0;
  WindowIcons icons_;
};

}  // namespace platform
