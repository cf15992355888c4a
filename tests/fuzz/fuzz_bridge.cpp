// The bridge's handling of what a document posts, with a stand-in web view:
// the first byte chooses the calling view and origin, or an event send; the
// rest is the message (or the event's name, a line feed and its payload).
#include "bridge/bridge.h"
#include "built_config.h"
#include "fuzz_input.h"

namespace {

struct QuietHost : BridgeHost {
  bool evaluate_script(std::string_view, std::string) override { return true; }
  bool call_function(std::string_view, std::string, std::string) override { return true; }
  void toggle_maximize(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietHost host;
  FuzzInput input(data, size);
  const std::uint8_t choice = input.byte();
  const auto bridge = std::make_shared<Bridge>(
      built_config(), host,
      [](std::string_view name, const CallArgs& args, const std::shared_ptr<EventEmitter>& events) {
        return handle_command(name, args, TimerHost{events, [](std::chrono::milliseconds) {}});
      },
      BridgeSecrets{"k3y", "__hidden"});

  if (choice & 4) {
    const std::string_view name = input.line();
    const nlohmann::json payload = nlohmann::json::parse(input.rest(), nullptr, false);
    const bool valid = is_valid_event_name(name);
    require(!bridge->emit(name, payload) || valid);
    return 0;
  }
  const auto answer =
      bridge->handle_message(choice & 1 ? "main" : "other", choice & 2, input.rest());
  // Only a whole JSON message is answered, and always with JSON.
  if (answer) require(nlohmann::json::accept(input.rest()) && nlohmann::json::accept(*answer));
  (void)stop_pomodoro();
  return 0;
}
