#include "main_thread_queue.h"

#include <atomic>
#include <functional>
#include <memory>

#include "platform/shell.h"

namespace platform {
namespace {

constexpr UINT kRunTask = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;

std::atomic<HWND> queue_window = nullptr;

LRESULT CALLBACK queue_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kRunTask: {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
      (*task)();
      return 0;
    }
    case kQuit:
      PostQuitMessage(static_cast<int>(wparam));
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool start_main_thread_queue() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = queue_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"TalvoPomodoroMainThreadQueue";
  if (!RegisterClassExW(&window_class)) return false;
  queue_window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, window_class.hInstance, nullptr);
  return queue_window != nullptr;
}

bool post_quit(int code) {
  HWND hwnd = queue_window;
  return hwnd && PostMessageW(hwnd, kQuit, static_cast<WPARAM>(code), 0);
}

void run_on_main_thread(std::function<void()> task) {
  auto queued = std::make_unique<std::function<void()>>(std::move(task));
  HWND hwnd = queue_window;
  if (hwnd && PostMessageW(hwnd, kRunTask, 0, reinterpret_cast<LPARAM>(queued.get()))) {
    (void)queued.release();  // the queue's message owns it now
  }
}

}  // namespace platform
