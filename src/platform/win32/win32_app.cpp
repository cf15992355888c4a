#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "main_thread_queue.h"
#include "platform/shell.h"
#include "support/fatal.h"
#include "win32_window.h"

namespace platform {
namespace {

class Win32App final : public App {
 public:
  Win32App(AppConfig config, Hooks hooks) : config_(std::move(config)), hooks_(std::move(hooks)) {}

  const AppConfig& config() const override { return config_; }

  Window* find_window(std::string_view label) override {
    for (auto& window : windows_) {
      if (window->label() == label) return window.get();
    }
    return nullptr;
  }

  Result<Done> request_exit(int code) override {
    if (!running_) return Error{"the event loop is not running"};
    if (!post_quit(code)) return Error{"the event loop's queue is gone"};
    return Done{};
  }

  void dispatch_menu_event(std::string_view item_id) override {
    if (hooks_.menu_event) hooks_.menu_event(*this, item_id);
  }

  std::optional<CommandOutcome> dispatch_command(
      std::string_view name, const CallArgs& args,
      const std::shared_ptr<EventEmitter>& events) override {
    if (!hooks_.command) return std::nullopt;
    return hooks_.command(name, args, events);
  }

  // The configured windows first, then the setup hook, then the loop.
  int run() override {
    running_ = true;
    if (auto made = create_windows(); !made) fatal("Failed to setup app: " + made.error());
    if (hooks_.setup) {
      if (auto setup = hooks_.setup(*this); !setup) {
        fatal("Failed to setup app: error encountered during setup hook: " + setup.error());
      }
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    running_ = false;
    windows_.clear();
    return static_cast<int>(message.wParam);
  }

 private:
  Result<Done> create_windows() {
    for (const WindowSettings& settings : config_.windows) {
      if (!settings.create) continue;
      if (find_window(settings.label)) {
        return Error{"a window labelled '" + settings.label + "' already exists"};
      }
      auto& window = *windows_.emplace_back(std::make_unique<Win32Window>(
          settings, config_.windows_resources.icons.resource_id, hooks_.window_event));
      if (!window.created()) {
        return Error{"the system made no window '" + settings.label + "' (error " +
                     std::to_string(GetLastError()) + ")"};
      }
      for (const WebViewSetup& setup : hooks_.web_view_setups) {
        if (auto prepared = setup(*this, window.web_view()); !prepared) return prepared;
      }
      if (auto started = window.start_page(config_.identity.identifier); !started) return started;
      window.open();
    }
    return Done{};
  }

  AppConfig config_;
  Hooks hooks_;
  std::vector<std::unique_ptr<Win32Window>> windows_;
  std::atomic<bool> running_ = false;
};

}  // namespace

Result<std::unique_ptr<App>> AppBuilder::build(AppConfig config) && {
  if (!start_main_thread_queue()) {
    return Error{"cannot make the main thread's message queue (error " +
                 std::to_string(GetLastError()) + ")"};
  }
  return std::unique_ptr<App>(std::make_unique<Win32App>(std::move(config), std::move(hooks_)));
}

}  // namespace platform
