#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "support/result.h"
#include "timer/command_args.h"
#include "timer/event_emitter.h"
#include "timer/timer_commands.h"

// The window shell as the rest of the program sees it: windows found by
// label, their web views, the application's hooks and its event loop. The
// backend lives in a folder beside this header (gtk/: GTK 3 with WebKitGTK);
// nothing outside a backend folder includes a toolkit header.
namespace platform {

struct Done {};

// Answers one script message; callable from any thread, at most once.
using ScriptReply = std::function<void(std::string json)>;
// Receives the JSON text a document posted on a channel, on the main thread.
using ScriptMessageHandler = std::function<void(std::string json, ScriptReply reply)>;

class WebView {
 public:
  virtual ~WebView() = default;
  virtual const std::string& label() const = 0;
  // Runs `source` in the top frame of every document this view loads, before
  // the document's own scripts. Only takes effect for documents loaded later.
  virtual void add_start_script(std::string source) = 0;
  // Lets documents post JSON to the native side and await the reply.
  virtual void on_script_message(std::string channel, ScriptMessageHandler handler) = 0;
  // Runs `source` in the page. Callable from any thread; scripts run in the
  // order they were handed over.
  virtual void evaluate_script(std::string source) = 0;
  // Calls a function in the page whose body is `body` and whose one
  // parameter `message` holds the string `message` (UTF-8); in order with the
  // scripts above. A body that stays the same is compiled once.
  virtual void call_function(std::string body, std::string message) = 0;
  // The address of the document the view shows now (main thread only).
  virtual std::string uri() const = 0;
  // Called on the main thread each time the document the view showed goes:
  // when a new top document begins (the first load, a reload, a navigation)
  // and when the process that ran it is lost. What the old document listened
  // for goes with it; a new document listens afresh.
  virtual void on_document_gone(std::function<void()> handler) = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Result<Done> show() = 0;
  virtual Result<Done> hide() = 0;
  virtual Result<Done> set_focus() = 0;
  virtual bool is_visible() const = 0;
  // Maximises the window or restores it; one that may not be maximised stays.
  virtual void toggle_maximize() = 0;
  virtual WebView& web_view() = 0;
};

struct WindowEvent {
  enum class Kind { close_requested, focused, unfocused, destroyed };
  Kind kind;
  // Set by a handler of `close_requested` to keep the window.
  bool close_prevented = false;

  void prevent_close() { close_prevented = true; }
};

class App;

using SetupHook = std::function<Result<Done>(App&)>;
using MenuEventHandler = std::function<void(App&, std::string_view item_id)>;
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;
// The program's own commands; nullopt when no command answers to the name.
// The caller passes the emitter through which the command's events reach the page.
using CommandHandler = std::function<std::optional<CommandOutcome>(
    std::string_view name, const CallArgs& args, const std::shared_ptr<EventEmitter>& events)>;
// Shell components (the page bridge) prepare each web view here, after it is
// made and before it loads its first document.
using WebViewSetup = std::function<Result<Done>(App&, WebView&)>;

class App {
 public:
  virtual ~App() = default;
  virtual const AppConfig& config() const = 0;
  // Nullptr when no window carries the label.
  virtual Window* find_window(std::string_view label) = 0;
  // Ends the event loop; `run` then returns `code`. Callable from any thread.
  virtual Result<Done> request_exit(int code) = 0;
  // For menu services (the tray): hands a chosen item to the menu handler.
  virtual void dispatch_menu_event(std::string_view item_id) = 0;
  // For the page bridge: hands a command call to the command entry point.
  virtual std::optional<CommandOutcome> dispatch_command(
      std::string_view name, const CallArgs& args, const std::shared_ptr<EventEmitter>& events) = 0;
  // Runs the event loop on the calling thread: creates the configured
  // windows, calls the setup hook, and dispatches until exit is requested.
  virtual int run() = 0;
};

struct Hooks {
  SetupHook setup;
  MenuEventHandler menu_event;
  WindowEventHandler window_event;
  CommandHandler command;
  std::vector<WebViewSetup> web_view_setups;
};

class AppBuilder {
 public:
  AppBuilder& setup(SetupHook hook) {
    hooks_.setup = std::move(hook);
    return *this;
  }
  AppBuilder& on_menu_event(MenuEventHandler handler) {
    hooks_.menu_event = std::move(handler);
    return *this;
  }
  AppBuilder& on_window_event(WindowEventHandler handler) {
    hooks_.window_event = std::move(handler);
    return *this;
  }
  AppBuilder& invoke_handler(CommandHandler handler) {
    hooks_.command = std::move(handler);
    return *this;
  }
  AppBuilder& on_web_view_created(WebViewSetup setup) {
    hooks_.web_view_setups.push_back(std::move(setup));
    return *this;
  }

  // Builds the application with the platform's backend; nothing is shown
  // until `App::run`.
  Result<std::unique_ptr<App>> build(AppConfig config) &&;

 private:
  Hooks hooks_;
};

// Runs `task` on the main thread, inside the event loop, after the tasks
// queued before it. Callable from any thread; a task still queued when the
// loop ends never runs.
void run_on_main_thread(std::function<void()> task);

}  // namespace platform
