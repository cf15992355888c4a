#include <windows.h>

#include "platform/single_instance.h"
#include "wide_text.h"

namespace platform {
namespace {

constexpr wchar_t kInstanceClass[] = L"TalvoPomodoroInstance";
constexpr UINT kActivate = WM_APP + 20;

// Holds the named mutex and a message-only window, named after the
// application id, through which later launches reach this one.
class Win32SingleInstance final : public SingleInstance {
 public:
  Win32SingleInstance(HANDLE mutex, const std::wstring& name, std::function<void()> on_activate)
      : mutex_(mutex), on_activate_(std::move(on_activate)) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kInstanceClass;
    RegisterClassExW(&window_class);
    hwnd_ = CreateWindowExW(0, kInstanceClass, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            window_class.hInstance, this);
  }
  ~Win32SingleInstance() override {
    if (hwnd_) DestroyWindow(hwnd_);
    CloseHandle(mutex_);
  }
  Win32SingleInstance(const Win32SingleInstance&) = delete;
  Win32SingleInstance& operator=(const Win32SingleInstance&) = delete;

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32SingleInstance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == kActivate && self) {
      self->on_activate_();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  HANDLE mutex_;
  std::function<void()> on_activate_;
  HWND hwnd_ = nullptr;
};

}  // namespace

std::unique_ptr<SingleInstance> claim_single_instance(const std::string& app_id,
                                                      std::function<void()> on_activate) {
  const std::wstring name = wide_text(app_id);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
  if (!mutex) return std::make_unique<SingleInstance>();  // cannot tell: run on its own
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::make_unique<Win32SingleInstance>(mutex, name, std::move(on_activate));
  }
  CloseHandle(mutex);
  // The first instance may bring its window to the front.
  if (HWND first = FindWindowExW(HWND_MESSAGE, nullptr, kInstanceClass, name.c_str())) {
    DWORD first_process = 0;
    GetWindowThreadProcessId(first, &first_process);
    AllowSetForegroundWindow(first_process);
    PostMessageW(first, kActivate, 0, 0);
  }
  return nullptr;
}

}  // namespace platform
