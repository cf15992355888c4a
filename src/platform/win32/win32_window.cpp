#include "win32_window.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fatal_box.h"
#include "main_thread_queue.h"
#include "platform/window_fit.h"
#include "wide_text.h"
#include "window_classes.h"
#include "window_icons.h"

namespace platform {
namespace {

constexpr UINT kLogicalDpi = 96;

void register_window_class(WNDPROC proc) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  // The page's own black until the web view paints: no white flash at start.
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kWindowClass;
  registered = RegisterClassExW(&window_class) != 0;
}

// The system frame and title bar; sizing border and maximize box only where
// the settings allow them.
DWORD window_style(const WindowSettings& settings) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  if (settings.resizable) style |= WS_THICKFRAME;
  if (settings.maximizable) style |= WS_MAXIMIZEBOX;
  if (settings.minimizable) style |= WS_MINIMIZEBOX;
  return style;
}

int scaled(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * dpi / kLogicalDpi));
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT area, LPARAM monitors) {
  reinterpret_cast<std::vector<MonitorArea>*>(monitors)->push_back(
      {monitor, {area->left, area->top, area->right - area->left, area->bottom - area->top}});
  return TRUE;
}

// The monitor a window whose frame covers `frame` is fitted for, chosen as on
// every other system the program runs on.
HMONITOR fit_monitor_for(const RECT& frame) {
  std::vector<MonitorArea> monitors;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
  if (monitors.empty()) return MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST);
  const void* chosen = fit_monitor(
      monitors, {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top},
      nullptr);
  return static_cast<HMONITOR>(const_cast<void*>(chosen));
}

}  // namespace

Win32Window::Win32Window(const WindowSettings& settings, WORD icon_resource,
                         WindowEventHandler on_event, PageLossHandler on_page_lost)
    : label_(settings.label),
      settings_(settings),
      on_event_(std::move(on_event)),
      style_(window_style(settings)),
      view_(settings.label, std::move(on_page_lost)),
      icon_resource_(icon_resource) {
  register_window_class(window_proc);
  hwnd_ = CreateWindowExW(0, kWindowClass, wide_text(settings.title).c_str(), style_, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (!hwnd_) return;
  set_fatal_box_owner(hwnd_);
  view_.on_page_scale([this](double scale) { follow_page_scale(scale); });
  const UINT dpi = GetDpiForWindow(hwnd_);
  icons_ = set_window_icons(hwnd_, icon_resource_, dpi);
  if (settings.x && settings.y) {
    const POINT at{scaled(*settings.x, dpi), scaled(*settings.y, dpi)};
    fit_client_area(dpi, &at);
  } else {
    fit_client_area(dpi, nullptr);
  }
  if (settings.center) {
    RECT frame{};
    GetWindowRect(hwnd_, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    SetWindowPos(hwnd_, nullptr,
                 work.left + (work.right - work.left - (frame.right - frame.left)) / 2,
                 work.top + (work.bottom - work.top - (frame.bottom - frame.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

Win32Window::~Win32Window() {
  if (hwnd_) {
    set_fatal_box_owner(nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

Win32Window::Frame Win32Window::frame_for(UINT dpi, const RECT& work) const {
  const int width = scaled(settings_.width * text_scale_, dpi);
  const int height = scaled(settings_.height * text_scale_, dpi);
  RECT frame{0, 0, width, height};
  AdjustWindowRectExForDpi(&frame, style_, FALSE, 0, dpi);
  const int frame_width = frame.right - frame.left - width;
  const int frame_height = frame.bottom - frame.top - height;
  const FittedClient fit = platform::fit_client_area(
      width, height, frame_width, frame_height, work.right - work.left, work.bottom - work.top);
  return {fit.width + frame_width, fit.height + frame_height, fit.zoom};
}

RECT Win32Window::work_area(HMONITOR monitor_handle) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(monitor_handle, &monitor);
  return monitor.rcWork;
}

void Win32Window::place_in(const RECT& work, const Frame& frame, POINT at) {
  // Kept inside the work area, so that no part of the frame is out of reach.
  at.x = std::clamp<LONG>(at.x, work.left, std::max<LONG>(work.left, work.right - frame.width));
  at.y = std::clamp<LONG>(at.y, work.top, std::max<LONG>(work.top, work.bottom - frame.height));
  SetWindowPos(hwnd_, nullptr, at.x, at.y, frame.width, frame.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  view_.set_zoom(frame.zoom);
}

void Win32Window::fit_client_area(UINT dpi, const POINT* top_left) {
  // The monitor the window is going to: where it is put, or where it is.
  const RECT work = work_area(top_left ? MonitorFromPoint(*top_left, MONITOR_DEFAULTTONEAREST)
                                       : MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
  RECT now{};
  GetWindowRect(hwnd_, &now);
  place_in(work, frame_for(dpi, work), top_left ? *top_left : POINT{now.left, now.top});
}

void Win32Window::resize_in_place(UINT dpi) {
  // A minimized window keeps its restored size until it is restored.
  if (!hwnd_ || IsIconic(hwnd_) || IsZoomed(hwnd_)) return;
  RECT now{};
  GetWindowRect(hwnd_, &now);
  const Frame frame = frame_for(dpi, work_area(fit_monitor_for(now)));
  if (frame.width != now.right - now.left || frame.height != now.bottom - now.top) {
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.width, frame.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  view_.set_zoom(frame.zoom);
}

void Win32Window::follow_dpi_change(UINT dpi, const RECT& suggested) {
  // Where the system suggests, as its rule for a move between monitors of
  // different scales asks: a window pushed back onto the monitor it left
  // would flip the scale again. Fitted only where the whole window does not
  // fit the monitor that holds most of it.
  const RECT work = work_area(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
  const Frame frame = frame_for(dpi, work);
  icons_ = set_window_icons(hwnd_, icon_resource_, dpi);
  if (frame.zoom < 1.0) return place_in(work, frame, POINT{suggested.left, suggested.top});
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  view_.set_zoom(frame.zoom);
}

void Win32Window::follow_page_scale(double scale) {
  // The page is drawn at the monitor's scale times the user's text size: the
  // window is made for the page at that size, or as much of it as fits.
  if (!hwnd_) return;
  const UINT dpi = GetDpiForWindow(hwnd_);
  const double text_scale = scale * kLogicalDpi / dpi;
  if (std::abs(text_scale - text_scale_) < 0.01) return;
  text_scale_ = text_scale;
  resize_in_place(dpi);
}

Result<Done> Win32Window::start_page(const std::string& app_id) {
  return view_.start(hwnd_, settings_, app_id);
}

void Win32Window::open() {
  if (!hwnd_ || !settings_.visible) return;
  ShowWindow(hwnd_, settings_.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  if (settings_.focus) (void)set_focus();
}

Result<Done> Win32Window::show() {
  if (!hwnd_) return Error{"the window is gone"};
  // A minimized window is brought back too: whoever asks to see it expects to.
  ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
  return Done{};
}

Result<Done> Win32Window::hide() {
  if (!hwnd_) return Error{"the window is gone"};
  ShowWindow(hwnd_, SW_HIDE);
  return Done{};
}

Result<Done> Win32Window::set_focus() {
  if (!hwnd_) return Error{"the window is gone"};
  if (!SetForegroundWindow(hwnd_)) return Error{"the system kept the focus elsewhere"};
  SetFocus(hwnd_);
  return Done{};
}

bool Win32Window::is_visible() const { return hwnd_ && IsWindowVisible(hwnd_); }

void Win32Window::toggle_maximize() {
  if (!hwnd_ || !settings_.maximizable) return;
  ShowWindow(hwnd_, IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE);
}

void Win32Window::deliver(WindowEvent& event) {
  if (on_event_) on_event_(*this, event);
}

LRESULT CALLBACK Win32Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self || !self->hwnd_) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE: {
      WindowEvent event{WindowEvent::Kind::close_requested};
      deliver(event);
      if (!event.close_prevented) DestroyWindow(hwnd_);
      return 0;
    }
    case WM_ACTIVATE: {
      WindowEvent event{LOWORD(wparam) == WA_INACTIVE ? WindowEvent::Kind::unfocused
                                                      : WindowEvent::Kind::focused};
      deliver(event);
      break;
    }
    case WM_DPICHANGED:
      follow_dpi_change(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_SETTINGCHANGE:  // the title bar's height, the work area
    case WM_THEMECHANGED:
      resize_in_place(GetDpiForWindow(hwnd_));
      break;
    case WM_QUERYENDSESSION:
      // Log-off, shut-down and an installer's Restart Manager: the program
      // has nothing to save and lets the session end.
      return TRUE;
    case WM_ENDSESSION:
      // Ended as the tray's quit ends it, so that an upgrade finds the
      // program gone instead of asking for a reboot; registered for restart,
      // the upgraded program comes back.
      if (wparam) (void)post_quit(0);
      return 0;
    case WM_DESTROY: {
      WindowEvent event{WindowEvent::Kind::destroyed};
      deliver(event);
      hwnd_ = nullptr;
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace platform
