#include "webview2_view.h"

#include <commctrl.h>
#include <shlobj.h>

#include <memory>

#include "assets/asset_server.h"
#include "com_object.h"
#include "environment_options.h"
#include "function_call.h"
#include "platform/win32/fatal_box.h"
#include "platform/win32/wide_text.h"
#include "render_processes.h"
#include "start_failure.h"
#include "support/fatal.h"
#include "timer/timer_state.h"
#include "utf8_text.h"
#include "web_view_options.h"
#include "webview2_events.h"
#include "webview2_loader.h"

namespace platform {
namespace {

using Microsoft::WRL::ComPtr;

#ifdef TALVO_DEBUG_WEB_VIEW
constexpr bool kDebugBuild = true;
#else
constexpr bool kDebugBuild = false;
#endif

constexpr UINT_PTR kParentSubclassId = 1;
// The window's timer of the hang watch's checks.
constexpr UINT_PTR kWatchTimerId = 0x7a1c;
// Under the page until it paints: the page's own black.
constexpr COREWEBVIEW2_COLOR kPageBlack{255, 0, 0, 0};

// The system's own words for a failure code, or nothing where it has none.
std::string system_reason(HRESULT result) {
  LPWSTR text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring reason(text ? text : L"", length);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r')) reason.pop_back();
  return utf8_text(reason);
}

std::wstring local_app_data() {
  PWSTR folder = nullptr;
  std::wstring path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) path = folder;
  CoTaskMemFree(folder);
  return path;
}

std::wstring page_address(const std::string& url) {
  const bool full_address = url.find("://") != std::string::npos;
  return wide_text(
      full_address ? url : std::string(kPageOrigin) + (url.starts_with('/') ? "" : "/") + url);
}

}  // namespace

WebView2View::WebView2View(std::string label, PageLossHandler on_lost)
    : label_(std::move(label)), on_lost_(std::move(on_lost)) {}

WebView2View::~WebView2View() {
  if (watch_armed_) KillTimer(parent_, kWatchTimerId);
  if (parent_) RemoveWindowSubclass(parent_, parent_proc, kParentSubclassId);
  if (controller_) controller_->Close();
}

void WebView2View::add_start_script(std::string source) {
  start_scripts_.push_back(std::move(source));
}

void WebView2View::on_script_message(std::string, ScriptMessageHandler handler) {
  message_handler_ = std::move(handler);
}

void WebView2View::evaluate_script(std::string source) {
  // Always queued, also on the main thread, so scripts keep the order in
  // which they were handed over. Before the web view exists no document is
  // there to take them: the page asks for the state it needs once loaded.
  run_on_main_thread([this, source = std::move(source)] {
    if (web_view_) run_script_now(source);
  });
}

void WebView2View::fail(std::string_view step, HRESULT result) {
  if (failed_) return;
  failed_ = true;
  const std::string code = hresult_text(static_cast<std::uint32_t>(result));
  std::string message =
      start_failure_message(step, system_reason(result), static_cast<std::uint32_t>(result));
  std::string line = "Failed to setup app: " + std::string(step) + " failed (" + code + ")";
  // Shown from the main thread's queue rather than inside the web view's
  // callback; the program then ends as a failed window creation does.
  run_on_main_thread([message = std::move(message), line = std::move(line)] {
    end_with_box(wide_text(message), line);
  });
}

void WebView2View::run_script_now(const std::string& source, std::function<void(HRESULT)> then) {
  // Owed only once the web view has taken the script; it answers later.
  auto ticket = std::make_shared<std::optional<HangWatch::Ticket>>();
  const auto on_answer = make_handler<ICoreWebView2ExecuteScriptCompletedHandler,
                                      IID_ICoreWebView2ExecuteScriptCompletedHandler>(
      [this, ticket, then = std::move(then)](HRESULT answered, LPCWSTR) {
        // An error is an answer too: the process, or its loss, replied.
        if (*ticket) hang_watch_.answered(**ticket);
        if (then) then(answered);
        return S_OK;
      });
  if (FAILED(web_view_->ExecuteScript(wide_text(source).c_str(), on_answer.Get()))) return;
  *ticket = hang_watch_.sent(HangWatch::Clock::now());
  arm_watch();
}

void WebView2View::on_document_gone(std::function<void()> handler) {
  on_document_gone_ = std::move(handler);
}

void WebView2View::document_gone() {
  if (on_document_gone_) on_document_gone_();
}

void WebView2View::call_function(std::string body, std::string message) {
  evaluate_script(function_call_script(body, message));
}

std::string WebView2View::uri() const {
  LPWSTR source = nullptr;
  if (!web_view_ || FAILED(web_view_->get_Source(&source))) return {};
  return take_string(source);
}

Result<Done> WebView2View::start(HWND parent, const WindowSettings& settings,
                                 const std::string& app_id) {
  // The web view's callbacks come through this thread's message loop.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) {
    return Error{"COM could not start (" + hresult_text(static_cast<std::uint32_t>(com)) + ")"};
  }
  auto loaded = load_webview2();
  if (!loaded) {
    offer_runtime_download(fatal_box_owner(), wide_text(settings.title));
    mark_failure_told();
    return Error{loaded.error()};
  }
  create_environment_ = *loaded;
  data_folder_ = user_data_folder(local_app_data(), app_id);
  parent_ = parent;
  settings_ = settings;
  SetWindowSubclass(parent_, parent_proc, kParentSubclassId, reinterpret_cast<DWORD_PTR>(this));
  if (const HRESULT started = create_environment(); FAILED(started)) {
    return Error{"the web view's environment could not start (" +
                 hresult_text(static_cast<std::uint32_t>(started)) + ")"};
  }
  return Done{};
}

HRESULT WebView2View::create_environment() {
  // The colour under the page from the controller's first frame, where the
  // runtime has no controller options to take it: the page's own black, no
  // white flash. Read by the runtime when it makes the controller.
  SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"FF000000");
  const auto on_created =
      make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          [this](HRESULT made, ICoreWebView2Environment* environment) {
            return on_environment(made, environment);
          });
  return create_environment_(nullptr, data_folder_.c_str(),
                             make_environment_options(std::wstring(kBrowserArguments)).Get(),
                             on_created.Get());
}

void WebView2View::set_zoom(double zoom) {
  zoom_ = zoom;
  if (controller_) controller_->put_ZoomFactor(zoom_);
}

void WebView2View::on_page_scale(std::function<void(double scale)> handler) {
  on_page_scale_ = std::move(handler);
}

void WebView2View::watch_page_scale() {
  ComPtr<ICoreWebView2Controller3> scaled;
  if (FAILED(controller_->QueryInterface(IID_ICoreWebView2Controller3,
                                         reinterpret_cast<void**>(scaled.GetAddressOf())))) {
    return;
  }
  EventRegistrationToken token{};
  scaled->add_RasterizationScaleChanged(
      make_handler<ICoreWebView2RasterizationScaleChangedEventHandler,
                   IID_ICoreWebView2RasterizationScaleChangedEventHandler>(
          [this](ICoreWebView2Controller*, IUnknown*) {
            report_page_scale();
            return S_OK;
          })
          .Get(),
      &token);
  report_page_scale();
}

void WebView2View::report_page_scale() {
  ComPtr<ICoreWebView2Controller3> scaled;
  double scale = 1.0;
  if (!on_page_scale_ || !controller_ ||
      FAILED(controller_->QueryInterface(IID_ICoreWebView2Controller3,
                                         reinterpret_cast<void**>(scaled.GetAddressOf()))) ||
      FAILED(scaled->get_RasterizationScale(&scale))) {
    return;
  }
  // From the message loop: the window resizes the web view in answer.
  run_on_main_thread([this, scale] { on_page_scale_(scale); });
}

HRESULT WebView2View::on_environment(HRESULT made, ICoreWebView2Environment* environment) {
  if (FAILED(made) || !environment) {
    fail("creating the web view's environment", FAILED(made) ? made : E_POINTER);
    return S_OK;
  }
  environment_ = environment;
  watch_browser_process();
  create_controller();
  return S_OK;
}

void WebView2View::create_controller() {
  const auto on_created =
      make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          [this](HRESULT made, ICoreWebView2Controller* controller) {
            return on_controller(made, controller);
          });
  // Painted black under the page before the controller's first frame.
  ComPtr<ICoreWebView2Environment10> with_options;
  ComPtr<ICoreWebView2ControllerOptions> options;
  ComPtr<ICoreWebView2ControllerOptions3> coloured;
  HRESULT asked = E_NOINTERFACE;
  if (SUCCEEDED(environment_->QueryInterface(
          IID_ICoreWebView2Environment10, reinterpret_cast<void**>(with_options.GetAddressOf()))) &&
      SUCCEEDED(with_options->CreateCoreWebView2ControllerOptions(&options)) &&
      SUCCEEDED(options->QueryInterface(IID_ICoreWebView2ControllerOptions3,
                                        reinterpret_cast<void**>(coloured.GetAddressOf()))) &&
      SUCCEEDED(coloured->put_DefaultBackgroundColor(kPageBlack))) {
    asked = with_options->CreateCoreWebView2ControllerWithOptions(parent_, options.Get(),
                                                                  on_created.Get());
  } else {
    asked = environment_->CreateCoreWebView2Controller(parent_, on_created.Get());
  }
  if (FAILED(asked)) fail("creating the web view", asked);
}

HRESULT WebView2View::on_controller(HRESULT made, ICoreWebView2Controller* controller) {
  if (FAILED(made) || !controller) {
    const HRESULT reason = FAILED(made) ? made : E_POINTER;
    // Once more, from a new environment as the runtime's reference advises,
    // unless the environment itself can make no controller.
    if (!controller_retried_ && controller_worth_retrying(static_cast<std::uint32_t>(reason))) {
      controller_retried_ = true;
      environment_.Reset();
      if (const HRESULT started = create_environment(); FAILED(started)) {
        fail("creating the web view's environment", started);
      }
    } else {
      fail("creating the web view", reason);
    }
    return S_OK;
  }
  controller_ = controller;
  if (FAILED(controller_->get_CoreWebView2(&web_view_))) {
    fail("reaching the web view", E_NOINTERFACE);
    return S_OK;
  }
  show_page(IsWindowVisible(parent_) && !IsIconic(parent_));
  fit_to_parent();
  controller_->put_ZoomFactor(zoom_);
  watch_page_scale();
  apply_settings();
  keep_to_page_origin();
  serve_page_origin();
  receive_messages();
  watch_processes();
  add_start_scripts_then_load();
  // Focus reached the window before the web view existed.
  if (GetForegroundWindow() == parent_) focus_page();
  return S_OK;
}

void WebView2View::focus_page() {
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView2View::show_page(bool visible) {
  if (!controller_ || visible_ == visible) return;
  visible_ = visible;
  controller_->put_IsVisible(visible ? TRUE : FALSE);
  if (visible) arm_watch();
  // A hidden page keeps running its scripts and sounds; the runtime trims
  // what it holds for it, and may page some of it out, until it is shown.
  // A runtime older than the level keeps its own.
  ComPtr<ICoreWebView2_19> levels;
  if (web_view_ && SUCCEEDED(web_view_->QueryInterface(
                       IID_ICoreWebView2_19, reinterpret_cast<void**>(levels.GetAddressOf())))) {
    levels->put_MemoryUsageTargetLevel(visible ? COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL
                                               : COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
  }
}

void WebView2View::follow_window_state(UINT message, WPARAM wparam) {
  // The web view is a child window: it hears of neither hiding nor minimizing.
  if (message == WM_SHOWWINDOW) {
    show_page(wparam && !IsIconic(parent_));
  } else if (message == WM_SIZE) {
    show_page(wparam != SIZE_MINIMIZED && IsWindowVisible(parent_));
  }
}

void WebView2View::apply_settings() {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(web_view_->get_Settings(&settings))) return;
  const WebViewFeatures features = web_view_features(settings_, kDebugBuild);
  settings->put_AreDevToolsEnabled(features.dev_tools);
  settings->put_AreDefaultContextMenusEnabled(features.default_context_menus);
  settings->put_IsStatusBarEnabled(features.status_bar);
  settings->put_AreHostObjectsAllowed(features.host_objects);
  settings->put_IsZoomControlEnabled(features.zoom_control);
  // Asked by its id: mingw-w64 knows no ids of the SDK's interfaces by type.
  ComPtr<ICoreWebView2Settings3> keys;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                         reinterpret_cast<void**>(keys.GetAddressOf())))) {
    keys->put_AreBrowserAcceleratorKeysEnabled(features.browser_accelerator_keys);
  }
}

void WebView2View::keep_to_page_origin() {
  // The top document's navigations and the frames' have an event each.
  const auto on_navigation = make_handler<ICoreWebView2NavigationStartingEventHandler,
                                          IID_ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return keep_navigation_to_page_origin(args);
      });
  EventRegistrationToken token{};
  web_view_->add_NavigationStarting(on_navigation.Get(), &token);
  web_view_->add_FrameNavigationStarting(on_navigation.Get(), &token);
  web_view_->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler,
                   IID_ICoreWebView2NewWindowRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            return refuse_new_window(args);
          })
          .Get(),
      &token);
}

void WebView2View::serve_page_origin() {
  const std::wstring every_page_address = wide_text(std::string(kPageOrigin) + "/*");
  web_view_->AddWebResourceRequestedFilter(every_page_address.c_str(),
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EventRegistrationToken token{};
  web_view_->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler,
                   IID_ICoreWebView2WebResourceRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return answer_page_request(
                environment_.Get(), args,
                [](std::string_view address, std::string_view range, std::string_view method) {
                  return serve_asset(address, range, method);
                });
          })
          .Get(),
      &token);
}

void WebView2View::receive_messages() {
  EventRegistrationToken token{};
  web_view_->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler,
                   IID_ICoreWebView2WebMessageReceivedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return receive_page_message(args, message_handler_, *this);
          })
          .Get(),
      &token);
}

void WebView2View::watch_processes() {
  EventRegistrationToken token{};
  const HRESULT process_failed = web_view_->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler,
                   IID_ICoreWebView2ProcessFailedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            if (SUCCEEDED(args->get_ProcessFailedKind(&kind))) {
              take_process_step(on_process_failed(processes_, kind));
            }
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(process_failed)) return fail("watching the web view's processes", process_failed);
  const HRESULT content_loading = web_view_->add_ContentLoading(
      make_handler<ICoreWebView2ContentLoadingEventHandler,
                   IID_ICoreWebView2ContentLoadingEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
            processes_.unanswered = false;
            document_gone();
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(content_loading)) fail("watching the web view's documents", content_loading);
}

void WebView2View::watch_browser_process() {
  ComPtr<ICoreWebView2Environment5> watched;
  if (FAILED(environment_->QueryInterface(IID_ICoreWebView2Environment5,
                                          reinterpret_cast<void**>(watched.GetAddressOf())))) {
    // A runtime too old to tell: the failure report stands for the exit.
    processes_.browser_exited = true;
    return;
  }
  EventRegistrationToken token{};
  const HRESULT added = watched->add_BrowserProcessExited(
      make_handler<ICoreWebView2BrowserProcessExitedEventHandler,
                   IID_ICoreWebView2BrowserProcessExitedEventHandler>(
          [this](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) {
            COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind{};
            if (SUCCEEDED(args->get_BrowserProcessExitKind(&kind))) {
              take_process_step(on_browser_process_exited(processes_, kind));
            }
            return S_OK;
          })
          .Get(),
      &token);
  // Unheard, the exit would never come: the failure report stands for it, as
  // on a runtime too old to tell.
  if (FAILED(added)) processes_.browser_exited = true;
}

void WebView2View::take_process_step(ProcessStep step) {
  // Handled from the message loop, once the web view is done with its event.
  if (step.probe) run_on_main_thread([this] { probe_page(); });
  if (step.end_renderer) run_on_main_thread([this] { end_hung_renderer(); });
  if (step.failure) run_on_main_thread([this, failure = *step.failure] { lose_page(failure); });
}

void WebView2View::probe_page() {
  if (!web_view_) return;
  run_script_now("0", [this](HRESULT answered) {
    if (SUCCEEDED(answered)) processes_.unanswered = false;
  });
}

void WebView2View::arm_watch() {
  if (watch_armed_ || !parent_) return;
  watch_armed_ = SetTimer(parent_, kWatchTimerId, 1000, nullptr) != 0;
}

PageSight WebView2View::sight() const {
  if (visible_.value_or(false)) return PageSight::shown;
  return IsIconic(parent_) ? PageSight::minimized : PageSight::hidden;
}

void WebView2View::check_page() {
  const bool watching = page_watched(sight(), timer_state().is_running);
  if (web_view_) {
    switch (hang_watch_.check(HangWatch::Clock::now(), watching)) {
      case HangWatch::Verdict::hung:
        return take_process_step(on_page_hung(processes_));
      case HangWatch::Verdict::send_own:
        return run_script_now("0");
      case HangWatch::Verdict::wait:
        break;
    }
  }
  // A hidden page with nothing to do is left alone until it is shown or a
  // run starts: the program does not wake for the watch.
  if (watching || hang_watch_.waiting()) return;
  KillTimer(parent_, kWatchTimerId);
  watch_armed_ = false;
}

void WebView2View::end_hung_renderer() {
  // Its exit reaches the web view, which reports it as the page's loss.
  if (end_render_processes(environment_.Get())) return;
  take_process_step(on_renderer_not_ended(processes_));
}

void WebView2View::lose_page(PageFailure failure) {
  hang_watch_.new_page();
  document_gone();
  on_lost_(failure.loss, [this, restore = failure.restore] {
    if (restore == PageRestore::reload && web_view_) {
      web_view_->Reload();
    } else {
      make_web_view_again();
    }
  });
}

// The browser process took the web view with it: a new environment, then a
// new controller, which loads the page as at start-up.
void WebView2View::make_web_view_again() {
  if (controller_) controller_->Close();
  web_view_.Reset();
  controller_.Reset();
  environment_.Reset();
  visible_.reset();
  if (const HRESULT started = create_environment(); FAILED(started)) {
    fail("creating the web view's environment", started);
  }
}

void WebView2View::add_start_scripts_then_load() {
  // The first document loads once every start-up script is in place.
  auto left = std::make_shared<std::size_t>(start_scripts_.size());
  auto load = [this] { web_view_->Navigate(page_address(settings_.url).c_str()); };
  if (*left == 0) return load();
  for (const std::string& source : start_scripts_) {
    const auto on_added =
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                     IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [this, left, load](HRESULT added, LPCWSTR) {
              if (FAILED(added)) {
                fail("adding the start-up script", added);
              } else if (--*left == 0) {
                load();
              }
              return S_OK;
            });
    const HRESULT asked =
        web_view_->AddScriptToExecuteOnDocumentCreated(wide_text(source).c_str(), on_added.Get());
    if (FAILED(asked)) fail("adding the start-up script", asked);
  }
}

void WebView2View::fit_to_parent() {
  RECT client{};
  GetClientRect(parent_, &client);
  controller_->put_Bounds(client);
}

LRESULT CALLBACK WebView2View::parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                           UINT_PTR, DWORD_PTR self_pointer) {
  auto* self = reinterpret_cast<WebView2View*>(self_pointer);
  if (message == WM_TIMER && wparam == kWatchTimerId) {
    self->check_page();
    return 0;
  }
  if (self->controller_) {
    switch (message) {
      case WM_SHOWWINDOW:
        self->follow_window_state(message, wparam);
        break;
      case WM_SIZE:
        self->follow_window_state(message, wparam);
        if (wparam != SIZE_MINIMIZED) self->fit_to_parent();
        break;
      case WM_MOVE:
        self->controller_->NotifyParentWindowPositionChanged();
        break;
      // The page takes the keyboard whenever the window does.
      case WM_SETFOCUS:
        self->focus_page();
        break;
      case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE) self->focus_page();
        break;
      default:
        break;
    }
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace platform
