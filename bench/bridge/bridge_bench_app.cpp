// The program's window, page and bridge, with extras for the bridge benchmark:
// - "bench_emit" sends `count` events named "bench_event" from a worker thread,
//   `interval_ms` apart, each carrying the wall-clock time in microseconds at
//   which it was handed to the emitter;
// - "bench_mark" notes when it arrives; a message channel "bench_echo", beside
//   the bridge's, notes the same and answers null at once;
// - "bench_gaps" answers the microseconds between consecutive notes of one
//   kind ({"of": "mark"} or {"of": "echo"}) and forgets them. A page that sends
//   the next call as soon as the last is answered makes each gap one round trip.
#include <chrono>
#include <thread>
#include <vector>

#include "app/webview_bridge.h"
#include "config/app_config.h"
#include "platform/shell.h"
#include "support/fatal.h"
#include "support/spawn_thread.h"
#include "timer/timer_commands.h"

namespace {

constexpr std::size_t kStackBytes = 8 * 1024 * 1024;

std::int64_t wall_clock_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Arrival times, written and read on the main thread only.
std::vector<std::int64_t> mark_arrivals;
std::vector<std::int64_t> echo_arrivals;

std::int64_t steady_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

nlohmann::json gaps_of(std::vector<std::int64_t>& arrivals) {
  nlohmann::json gaps = nlohmann::json::array();
  for (std::size_t i = 1; i < arrivals.size(); ++i) gaps.push_back(arrivals[i] - arrivals[i - 1]);
  arrivals.clear();
  return gaps;
}

std::optional<CommandOutcome> on_command(std::string_view name, const CallArgs& args,
                                         const std::shared_ptr<EventEmitter>& events) {
  if (name == "bench_mark") {
    mark_arrivals.push_back(steady_us());
    return CommandOutcome::reply(nullptr);
  }
  const auto* object = std::get_if<nlohmann::json>(&args);
  if (name == "bench_gaps" && object) {
    return CommandOutcome::reply(
        gaps_of(object->value("of", "") == "echo" ? echo_arrivals : mark_arrivals));
  }
  if (name != "bench_emit") return handle_command(name, args, TimerHost{events});
  if (!object || !object->is_object()) return CommandOutcome::refusal("bench_emit takes an object");
  const int count = object->value("count", 0);
  const int interval_ms = object->value("interval_ms", 10);
  auto sent = spawn_detached(kStackBytes, [events, count, interval_ms] {
    for (int i = 0; i < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
      (void)events->emit("bench_event", {{"i", i}, {"sentUs", wall_clock_us()}});
    }
  });
  if (!sent) return CommandOutcome::refusal(sent.error());
  return CommandOutcome::reply(nullptr);
}

}  // namespace

int main() {
  platform::AppBuilder builder;
  builder.setup([](platform::App&) -> Result<platform::Done> { return platform::Done{}; })
      .on_window_event([](platform::Window&, platform::WindowEvent&) {})
      .on_menu_event([](platform::App&, std::string_view) {})
      .invoke_handler(on_command)
      .on_web_view_created(attach_bridge())
      .on_web_view_created([](platform::App&, platform::WebView& view) -> Result<platform::Done> {
        view.on_script_message("bench_echo", [](std::string, platform::ScriptReply reply) {
          echo_arrivals.push_back(steady_us());
          reply("null");
        });
        return platform::Done{};
      });
  std::optional<Result<AppConfig>> config;
  auto built = run_on_thread(kStackBytes, [&config] { config.emplace(build_app_config()); });
  if (!built || !config->has_value()) fatal("no configuration record");
  auto app = std::move(builder).build(std::move(config->value()));
  if (!app) fatal(app.error());
  return (*app)->run();
}
