#include "stand_in_web_view.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>

#include "memory_level.h"

namespace stand_in {
namespace {

constexpr UINT kRunStep = WM_APP + 1;

LRESULT CALLBACK step_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kRunStep) return DefWindowProcW(hwnd, message, wparam, lparam);
  std::unique_ptr<std::function<void()>> step(reinterpret_cast<std::function<void()>*>(lparam));
  (*step)();
  return 0;
}

// A message-only window of the thread that made the runtime's objects.
HWND step_window() {
  static const HWND window = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = step_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TalvoStandInRuntime";
    RegisterClassExW(&window_class);
    return CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
  }();
  return window;
}

HRESULT give(const std::wstring& text, LPWSTR* out) {
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(*out, text.c_str(), text.size() + 1);
  return S_OK;
}

}  // namespace

void note(const std::string& line) {
  static FILE* const log = [] {
    const char* path = std::getenv("TALVO_STAND_IN_LOG");
    return path ? std::fopen(path, "a") : stderr;
  }();
  std::fprintf(log, "%s\n", line.c_str());
  std::fflush(log);
}

std::string narrow(const wchar_t* text) {
  if (!text) return "null";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(bytes > 0 ? bytes - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::wstring widen(const std::string& text) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(units > 0 ? units - 1 : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
  return wide;
}

void later(std::function<void()> step) {
  auto queued = std::make_unique<std::function<void()>>(std::move(step));
  if (PostMessageW(step_window(), kRunStep, 0, reinterpret_cast<LPARAM>(queued.get()))) {
    (void)queued.release();
  }
}

HRESULT WebView::get_Source(LPWSTR* uri) { return give(source, uri); }

HRESULT WebView::Navigate(LPCWSTR uri) {
  note("navigate " + narrow(uri) + " after " + std::to_string(start_scripts.size()) +
       " start-up scripts");
  navigated = true;
  later([this, address = std::wstring(uri)] {
    if (on_navigate) on_navigate(address);
  });
  return S_OK;
}

HRESULT WebView::Reload() {
  note("reload");
  hung = false;
  later([this] {
    if (on_navigate) on_navigate(source);
  });
  return S_OK;
}

HRESULT WebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                        EventRegistrationToken*) {
  navigation_starting = handler;
  return S_OK;
}

HRESULT WebView::add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                             EventRegistrationToken*) {
  return S_OK;
}

HRESULT WebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                        EventRegistrationToken*) {
  return S_OK;
}

HRESULT WebView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                          EventRegistrationToken*) {
  resource_requested = handler;
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  note("filter " + narrow(uri));
  return S_OK;
}

HRESULT WebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                        EventRegistrationToken*) {
  message_received = handler;
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  start_scripts.push_back(narrow(script));
  note("start-up script");
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
  later([done, id = std::to_wstring(start_scripts.size())] { done->Invoke(S_OK, id.c_str()); });
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  note("script " + narrow(script));
  if (handler && !hung) {
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> done(handler);
    later([done] { done->Invoke(S_OK, L"null"); });
  }
  return S_OK;
}

HRESULT WebView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                   EventRegistrationToken*) {
  process_failed = handler;
  return S_OK;
}

HRESULT WebView::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                    EventRegistrationToken*) {
  content_loading = handler;
  return S_OK;
}

HRESULT WebView::QueryInterface(REFIID id, void** object) {
  if (object && IsEqualIID(id, IID_ICoreWebView2_19)) {
    *object = memory_level_interface(static_cast<ICoreWebView2*>(this));
    return S_OK;
  }
  return ComObject::QueryInterface(id, object);
}

HRESULT Controller::QueryInterface(REFIID id, void** object) {
  if (object && (IsEqualIID(id, IID_ICoreWebView2Controller) ||
                 IsEqualIID(id, IID_ICoreWebView2Controller2))) {
    *object = static_cast<ICoreWebView2Controller3*>(this);
    AddRef();
    return S_OK;
  }
  return ComObject::QueryInterface(id, object);
}

HRESULT Controller::put_Bounds(RECT bounds) {
  note("bounds " + std::to_string(bounds.right - bounds.left) + "x" +
       std::to_string(bounds.bottom - bounds.top));
  return S_OK;
}

HRESULT Controller::put_ZoomFactor(double zoom) {
  char text[32];
  std::snprintf(text, sizeof text, "zoom %.3f", zoom);
  note(text);
  return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) {
  // Only the program's call right after the controller is made comes before
  // the page is asked for.
  note(web_view_->navigated ? "focus" : "focus before the page");
  return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  note("visible " + std::to_string(visible));
  if (!visible && web_view_->hang_when_hidden) {
    web_view_->hang_when_hidden = false;
    web_view_->hung = true;
    note("the page hangs");
  }
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** web_view) {
  // By hand: mingw-w64 knows no ids of the SDK's interfaces by type.
  *web_view = web_view_.Get();
  web_view_->AddRef();
  return S_OK;
}

HRESULT Controller::Close() {
  note("close");
  return S_OK;
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) {
  note("background " + std::to_string(colour.A) + " " + std::to_string(colour.R) + " " +
       std::to_string(colour.G) + " " + std::to_string(colour.B));
  return S_OK;
}

}  // namespace stand_in
