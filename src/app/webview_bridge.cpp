#include "webview_bridge.h"

#include <vector>

#include "bridge/bridge.h"
#include "platform/page_origin.h"

namespace {

// Hands the bridge's scripts and calls to the web views by label, from any thread. The
// view is looked up on the main thread, inside the event loop, so a timer
// worker that sends while the program ends never reaches a window being taken
// down.
class ShellBridgeHost final : public BridgeHost {
 public:
  explicit ShellBridgeHost(platform::App& app) : app_(app) {}

  bool evaluate_script(std::string_view webview_label, std::string script) override {
    platform::run_on_main_thread(
        [&app = app_, label = std::string(webview_label), script = std::move(script)]() mutable {
          if (platform::Window* window = app.find_window(label)) {
            window->web_view().evaluate_script(std::move(script));
          }
        });
    return true;
  }

  bool call_function(std::string_view webview_label, std::string body,
                     std::string message) override {
    platform::run_on_main_thread([&app = app_, label = std::string(webview_label),
                                  body = std::move(body), message = std::move(message)]() mutable {
      if (platform::Window* window = app.find_window(label)) {
        window->web_view().call_function(std::move(body), std::move(message));
      }
    });
    return true;
  }

  void toggle_maximize(std::string_view window_label) override {
    if (platform::Window* window = app_.find_window(window_label)) window->toggle_maximize();
  }

 private:
  platform::App& app_;
};

struct InstalledBridge {
  InstalledBridge(platform::App& app, BridgeSecrets secrets)
      : host(app),
        bridge(std::make_shared<Bridge>(
            app.config(), host,
            [&app](std::string_view name, const CallArgs& args,
                   const std::shared_ptr<EventEmitter>& events) {
              return app.dispatch_command(name, args, events);
            },
            std::move(secrets))) {}

  ShellBridgeHost host;
  std::shared_ptr<Bridge> bridge;
};

// Every bridge made stays for the life of the process, since timer workers
// may still send through it while the program ends; kept here, it stays
// reachable, so that a leak checker tells it from a real leak.
std::vector<InstalledBridge*>& kept_bridges() {
  static auto* kept = new std::vector<InstalledBridge*>;
  return *kept;
}

}  // namespace

platform::WebViewSetup attach_bridge() {
  // Made with the first web view, when the application and its record exist;
  // kept for the life of the process, since timer workers may still send.
  auto installed = std::make_shared<InstalledBridge*>(nullptr);
  return [installed](platform::App& app, platform::WebView& view) -> Result<platform::Done> {
    if (*installed == nullptr) {
      // Without its secrets the bridge cannot be made: the window fails to set up.
      auto secrets = make_bridge_secrets();
      if (!secrets) return Error{secrets.error()};
      *installed = new InstalledBridge(app, std::move(*secrets));
      kept_bridges().push_back(*installed);
    }
    InstalledBridge& bridge = **installed;
    view.add_start_script(bridge.bridge->init_script());
    view.on_script_message(
        std::string(kBridgeHandlerName),
        [shared = bridge.bridge, &view](std::string message, platform::ScriptReply reply) {
          const bool from_page_origin = platform::is_page_address(view.uri());
          auto answer = shared->handle_message(view.label(), from_page_origin, message);
          if (!answer) return;
          // The same road as the bridge's scripts, so that a listener's page-side
          // record, handed over during its listen call, arrives before the reply.
          platform::run_on_main_thread(
              [reply = std::move(reply), answer = std::move(*answer)]() mutable {
                reply(std::move(answer));
              });
        });
    // The run goes on: the new document asks how it stands and listens afresh.
    view.on_document_gone(
        [shared = bridge.bridge, label = view.label()] { shared->forget_document(label); });
    return platform::Done{};
  };
}
