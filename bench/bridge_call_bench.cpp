// Prints how long the bridge takes to answer a command call whose payload, or
// whose message, holds 100,000 sibling objects, beside parsing the same text
// once with nothing else done (the floor).
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bridge/bridge.h"
#include "timer/timer_commands.h"

using Clock = std::chrono::steady_clock;

namespace {

// Accepts every script and call and drops it, so the timings hold the bridge's own work and no web
// view's.
class IdleHost : public BridgeHost {
 public:
  bool evaluate_script(std::string_view, std::string) override { return true; }
  bool call_function(std::string_view, std::string, std::string) override { return true; }
  void toggle_maximize(std::string_view) override {}
};

double seconds_for(auto&& work) {
  const auto began = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - began).count();
}

}  // namespace

int main() {
  constexpr int kSiblings = 100'000;
  Result<AppConfig> config = build_app_config();
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 1;
  }
  // Declared before the bridge, which works through it, so that it is destroyed after it.
  IdleHost host;
  auto bridge = std::make_shared<Bridge>(
      *config, host,
      [](std::string_view name, const CallArgs& args, const std::shared_ptr<EventEmitter>& events) {
        return handle_command(name, args, TimerHost{events});
      },
      BridgeSecrets{"key", "hidden"});

  std::string siblings = "[";
  // Only the first object goes without a comma: three siblings would give [{},{},{}], and n of
  // them take 3n + 1 bytes, here 300,001.
  for (int i = 0; i < kSiblings; ++i) siblings += i == 0 ? "{}" : ",{}";
  siblings += "]";
  const std::string head = R"({"key":"key","callback":1,"error":2,"cmd":"start_pomodoro",)";
  // Dumping the text as a JSON string puts the array inside quotes, so parsing the message yields
  // one long string and the objects appear only if that string is parsed in turn. In the other
  // message the array stands bare under "headers", so parsing the message itself builds them.
  const std::string in_payload = head + R"("payload":)" + nlohmann::json(siblings).dump() + "}";
  const std::string in_message = head + R"("payload":"{}","headers":)" + siblings + "}";

  // The parsed value dies inside the lambda, so the floor includes freeing all the objects as well
  // as building them.
  const double floor = seconds_for([&] {
    const nlohmann::json parsed = nlohmann::json::parse(siblings);
    (void)parsed;
  });
  const double payload =
      seconds_for([&] { (void)bridge->handle_message("main", true, in_payload); });
  const double message =
      seconds_for([&] { (void)bridge->handle_message("main", true, in_message); });
  std::printf("%d sibling objects (%zu bytes):\n", kSiblings, siblings.size());
  std::printf("  parsed once, nothing else (floor): %8.3f s\n", floor);
  std::printf("  call answered, in the payload:     %8.3f s\n", payload);
  std::printf("  call answered, in the message:     %8.3f s\n", message);
  return 0;
}
