#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/tray_service.h"
#include "wide_text.h"

namespace platform {
namespace {

constexpr wchar_t kTrayClass[] = L"TalvoPomodoroTray";
constexpr UINT kTrayCallback = WM_APP + 10;
constexpr UINT kOpenMenu = WM_APP + 11;
constexpr UINT kIconId = 1;

// A colour icon from top-down RGBA rows; its alpha is its shape.
HICON make_icon(const RgbaImage& image) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows from the top
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour) return nullptr;
  auto* bgra = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    bgra[i] = image.rgba[i + 2];
    bgra[i + 1] = image.rgba[i + 1];
    bgra[i + 2] = image.rgba[i];
    bgra[i + 3] = image.rgba[i + 3];
  }
  // An all-zero mask: the colour image's alpha is the shape. Without bits of
  // its own the mask's content would be undefined.
  const std::size_t row_bytes = (image.width + 15) / 16 * 2;
  const std::vector<std::uint8_t> clear(row_bytes * image.height, 0);
  HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1,
                              clear.data());
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

TrayIconEvent pointer_event(UINT mouse_message) {
  TrayIconEvent event;
  switch (mouse_message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      event.state = ButtonState::down;
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      event.kind = TrayIconEvent::Kind::double_click;
      break;
    case WM_MOUSEMOVE:
      event.kind = TrayIconEvent::Kind::pointer_moved;
      break;
    default:
      break;
  }
  if (mouse_message >= WM_RBUTTONDOWN && mouse_message <= WM_RBUTTONDBLCLK) {
    event.button = PointerButton::right;
  } else if (mouse_message >= WM_MBUTTONDOWN && mouse_message <= WM_MBUTTONDBLCLK) {
    event.button = PointerButton::middle;
  }
  return event;
}

bool is_pointer_message(UINT message) {
  return message == WM_MOUSEMOVE || (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK);
}

// The notification area's icons, each owned by a hidden top-level window
// (the taskbar's restart is announced to top-level windows only).
class Win32TrayService final : public TrayService {
 public:
  explicit Win32TrayService(App& app) : app_(app) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kTrayClass;
    RegisterClassExW(&window_class);
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  }
  ~Win32TrayService() override {
    for (auto& icon : icons_) {
      Shell_NotifyIconW(NIM_DELETE, &icon->data);
      DestroyMenu(icon->menu);
      DestroyIcon(icon->data.hIcon);
      DestroyWindow(icon->data.hWnd);
    }
  }
  Win32TrayService(const Win32TrayService&) = delete;
  Win32TrayService& operator=(const Win32TrayService&) = delete;

  Result<Done> add_icon(TrayIconSpec spec) override {
    if (auto checked = check_icon_image(spec.image); !checked) return checked;
    auto icon = std::make_unique<Icon>();
    icon->service = this;
    icon->id = next_tray_icon_id();
    icon->spec = std::move(spec);
    icon->menu = CreatePopupMenu();
    for (std::size_t i = 0; i < icon->spec.menu.items.size(); ++i) {
      const MenuItem& item = icon->spec.menu.items[i];
      AppendMenuW(icon->menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), i + 1,
                  wide_text(item.text).c_str());
    }
    NOTIFYICONDATAW& data = icon->data;
    data.cbSize = sizeof data;
    data.hWnd = CreateWindowExW(0, kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), icon.get());
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallback;
    data.hIcon = make_icon(icon->spec.image);
    const std::wstring tip = wide_text(icon->spec.tooltip);
    std::copy_n(tip.begin(), std::min(tip.size(), std::size(data.szTip) - 1), data.szTip);
    if (!data.hWnd || !data.hIcon || !Shell_NotifyIconW(NIM_ADD, &data)) {
      const DWORD error = GetLastError();
      DestroyMenu(icon->menu);
      if (data.hIcon) DestroyIcon(data.hIcon);
      if (data.hWnd) DestroyWindow(data.hWnd);
      return Error{"the notification area took no icon (error " + std::to_string(error) + ")"};
    }
    icons_.push_back(std::move(icon));
    return Done{};
  }

 private:
  struct Icon {
    Win32TrayService* service = nullptr;
    std::string id;
    TrayIconSpec spec;
    HMENU menu = nullptr;
    NOTIFYICONDATAW data{};
  };

  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* icon = reinterpret_cast<Icon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!icon) return DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == kOpenMenu) {
      icon->service->open_menu(*icon, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    }
    if (message == kTrayCallback && is_pointer_message(LOWORD(lparam))) {
      icon->service->on_pointer(*icon, LOWORD(lparam));
      return 0;
    }
    if (message == icon->service->taskbar_created_) {
      // A restarted taskbar has forgotten every icon.
      Shell_NotifyIconW(NIM_ADD, &icon->data);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  void on_pointer(Icon& icon, UINT mouse_message) {
    TrayIconEvent event = pointer_event(mouse_message);
    event.icon_id = icon.id;
    POINT at{};
    GetCursorPos(&at);
    event.x = at.x;
    event.y = at.y;
    if (icon.spec.on_event) icon.spec.on_event(event);
    // Either button opens the menu; the left one's click shows the window too.
    // The menu's loop runs once this message is answered: the shell may be
    // waiting for the answer, and the window just shown for its turn.
    if (mouse_message == WM_RBUTTONUP || mouse_message == WM_LBUTTONUP) {
      PostMessageW(icon.data.hWnd, kOpenMenu, 0, MAKELPARAM(at.x, at.y));
    }
  }

  void open_menu(Icon& icon, POINT at) {
    // The menu closes when the user clicks elsewhere only if its owner is in
    // the foreground.
    SetForegroundWindow(icon.data.hWnd);
    const UINT chosen = TrackPopupMenu(icon.menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                       at.x, at.y, 0, icon.data.hWnd, nullptr);
    PostMessageW(icon.data.hWnd, WM_NULL, 0, 0);
    if (chosen >= 1 && chosen <= icon.spec.menu.items.size()) {
      app_.dispatch_menu_event(icon.spec.menu.items[chosen - 1].id);
    }
  }

  App& app_;
  UINT taskbar_created_ = 0;
  std::vector<std::unique_ptr<Icon>> icons_;
};

}  // namespace

std::unique_ptr<TrayService> make_tray_service(App& app) {
  return std::make_unique<Win32TrayService>(app);
}

}  // namespace platform
