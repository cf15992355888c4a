#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WebView2.h"
#include "config/app_config.h"
#include "platform/hang_watch.h"
#include "platform/page_recovery.h"
#include "platform/shell.h"
#include "webview2_events.h"
#include "webview2_loader.h"

namespace platform {

// The page area of a window: a WebView2 filling the window's client area,
// kept to the page origin. Its main document never leaves the origin, no frame
// of another origin loads, no new window opens, and only the top document of
// the origin reaches the message handler. A failed process that loses the
// page is reported to `on_lost`, which has the page brought back; so is one
// that stops answering the scripts the view runs, which the view ends.
class WebView2View final : public WebView {
 public:
  WebView2View(std::string label, PageLossHandler on_lost);
  ~WebView2View() override;
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  const std::string& label() const override { return label_; }
  void add_start_script(std::string source) override;
  // WebView2 has one message channel per view: the handler gets every message.
  void on_script_message(std::string channel, ScriptMessageHandler handler) override;
  void evaluate_script(std::string source) override;
  void call_function(std::string body, std::string message) override;
  std::string uri() const override;
  void on_document_gone(std::function<void()> handler) override;

  // Makes the web view in `parent` and loads `settings.url` once the runtime
  // has made it. Fails, after telling the user in a message box, when the
  // WebView2 Runtime is missing; later failures are told the same way, and
  // end the program.
  Result<Done> start(HWND parent, const WindowSettings& settings, const std::string& app_id);
  // Zooms the page by `zoom`, for a client area smaller than the page's size.
  void set_zoom(double zoom);
  // Called with the scale at which the web view draws the page (the
  // monitor's scale times the user's text size) once known and when it changes.
  void on_page_scale(std::function<void(double scale)> handler);

 private:
  static LRESULT CALLBACK parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR, DWORD_PTR self);
  HRESULT create_environment();
  HRESULT on_environment(HRESULT made, ICoreWebView2Environment* environment);
  void create_controller();
  HRESULT on_controller(HRESULT made, ICoreWebView2Controller* controller);
  // Tells the user that `step` failed and ends the program; once.
  void fail(std::string_view step, HRESULT result);
  void focus_page();
  // Tells the web view whether its window is on screen: a hidden or
  // minimized window's page is throttled and paints nothing.
  void show_page(bool visible);
  void follow_window_state(UINT message, WPARAM wparam);
  void apply_settings();
  void keep_to_page_origin();
  void serve_page_origin();
  void receive_messages();
  void watch_processes();
  void watch_browser_process();
  void take_process_step(ProcessStep step);
  // Asks the page to answer; it clears the watch's silence when it does.
  void probe_page();
  // The runtime reports a page unresponsive only to input, so a page that
  // hangs while nobody touches it, in a hidden window during a run most of
  // all, is found by the scripts it leaves unanswered.
  void arm_watch();
  void check_page();
  PageSight sight() const;
  void end_hung_renderer();
  void lose_page(PageFailure failure);
  void make_web_view_again();
  void document_gone();
  void add_start_scripts_then_load();
  // Runs `source` in the page; its answer tells the watch the page is alive,
  // and is handed to `then`.
  void run_script_now(const std::string& source, std::function<void(HRESULT)> then = {});
  void fit_to_parent();
  void watch_page_scale();
  void report_page_scale();

  std::string label_;
  PageLossHandler on_lost_;
  std::function<void()> on_document_gone_;
  std::function<void(double)> on_page_scale_;
  HWND parent_ = nullptr;
  WindowSettings settings_;
  double zoom_ = 1.0;
  CreateEnvironment create_environment_ = nullptr;
  std::wstring data_folder_;
  std::vector<std::string> start_scripts_;
  ScriptMessageHandler message_handler_;
  bool controller_retried_ = false;
  bool failed_ = false;
  std::optional<bool> visible_;
  ProcessWatch processes_;
  HangWatch hang_watch_;
  bool watch_armed_ = false;  // its check runs once a second
  Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
  Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller_;
  Microsoft::WRL::ComPtr<ICoreWebView2> web_view_;
};

}  // namespace platform
