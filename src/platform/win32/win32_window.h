#pragma once

#include <windows.h>

#include <string>

#include "platform/shell.h"
#include "webview2/webview2_view.h"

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
  // Sizes the frame so that the client area is the logical size at `dpi`, or
  // as much of it as the monitor's work area holds, the page zoomed to match;
  // the frame is moved inside the work area.
  void fit_client_area(UINT dpi, const POINT* top_left);

  std::string label_;
  WindowSettings settings_;
  WindowEventHandler on_event_;
  DWORD style_;
  HWND hwnd_ = nullptr;
  WebView2View view_;
};

}  // namespace platform
