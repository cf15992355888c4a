// Prints what the timer costs: worker CPU per minute of counting, the time to
// decode and dispatch one start call, and how far each tick of a real
// 60-second run lands from its ideal slot, beside bare loops of the timer's
// sleep and of the standard library's plain sleep, measured at the same time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "timer/contract.h"
#include "timer/sleeper.h"
#include "timer/timer_commands.h"

using Clock = std::chrono::steady_clock;
using std::chrono::duration;

namespace {

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs on the worker's thread: stamps every tick and reads the worker's own
// CPU clock when the run ends.
class StampingEmitter : public EventEmitter {
 public:
  bool emit(std::string_view name, const nlohmann::json& payload) override {
    if (name == kTickEvent) ticks.push_back(Clock::now());
    if (name == kPhaseEvent && payload == "work_start") {
      began = Clock::now();
      cpu_at_start = thread_cpu_ms();
    }
    if (name == kFinishedEvent) done.set_value(thread_cpu_ms() - cpu_at_start);
    return true;
  }
  Clock::time_point began;
  double cpu_at_start = 0;
  std::vector<Clock::time_point> ticks;
  std::promise<double> done;
};

struct Offsets {
  double mean_ms, max_ms, last_ms;
};

Offsets offsets(Clock::time_point began, const std::vector<Clock::time_point>& ticks) {
  std::vector<double> late;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const auto ideal = began + std::chrono::seconds(i + 1);
    late.push_back(duration<double, std::milli>(ticks[i] - ideal).count());
  }
  return {std::accumulate(late.begin(), late.end(), 0.0) / static_cast<double>(late.size()),
          *std::max_element(late.begin(), late.end()), late.back()};
}

double nanoseconds_per_call(auto&& call, int calls) {
  const auto t0 = Clock::now();
  for (int i = 0; i < calls; ++i) call();
  return duration<double, std::nano>(Clock::now() - t0).count() / calls;
}

}  // namespace

int main() {
  constexpr int kSeconds = 60;
  const TimerHost idle_host{std::make_shared<StampingEmitter>()};
  const std::string start_text = R"({"workSeconds":1500,"breakSeconds":300,"sessions":4})";

  // Decode and dispatch while a run is under way, so no thread is created.
  (void)start_pomodoro({3600, 0, 1}, {std::make_shared<StampingEmitter>(), [](auto) {}});
  const double ignored_ns = nanoseconds_per_call(
      [&] { (void)handle_command(kStartPomodoro, nlohmann::json::parse(start_text), idle_host); },
      200000);
  const double pause_ns = nanoseconds_per_call(
      [&] { (void)handle_command(kPausePomodoro, nlohmann::json::parse("{}"), idle_host); },
      200000);
  (void)stop_pomodoro();

  std::printf("start_pomodoro decode+dispatch (JSON text in, run under way): %.0f ns/call\n",
              ignored_ns);
  std::printf("pause_pomodoro decode+dispatch (baseline command):           %.0f ns/call\n",
              pause_ns);

  // A real one-minute run beside a bare loop of one-second sleeps.
  std::printf("counting a real %d s run...\n", kSeconds);
  auto emitter = std::make_shared<StampingEmitter>();
  auto cpu = emitter->done.get_future();
  std::vector<Clock::time_point> bare;
  double bare_cpu_ms = 0;
  const auto bare_began = Clock::now();
  std::thread bare_loop([&] {
    const double cpu_began = thread_cpu_ms();
    for (int i = 0; i < kSeconds; ++i) {
      sleep_for_real(std::chrono::seconds(1));
      bare.push_back(Clock::now());
    }
    bare_cpu_ms = thread_cpu_ms() - cpu_began;
  });
  // The plain sleep the timer's own improves on where the system's clock
  // ticks coarsely (Windows).
  std::vector<Clock::time_point> plain;
  const auto plain_began = Clock::now();
  std::thread plain_loop([&] {
    for (int i = 0; i < kSeconds; ++i) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      plain.push_back(Clock::now());
    }
  });
  (void)start_pomodoro({kSeconds, 0, 1}, {emitter});
  const double worker_cpu_ms = cpu.get();
  bare_loop.join();
  plain_loop.join();

  const Offsets run = offsets(emitter->began, emitter->ticks);
  const Offsets floor = offsets(bare_began, bare);
  const Offsets plain_sleep = offsets(plain_began, plain);
  std::printf("worker CPU per minute of counting:     %.3f ms (bare sleep loop: %.3f ms)\n",
              worker_cpu_ms * 60.0 / kSeconds, bare_cpu_ms * 60.0 / kSeconds);
  std::printf(
      "tick offset from ideal slot, timer:    mean %.3f ms, max %.3f ms, after %d ticks %.3f ms\n",
      run.mean_ms, run.max_ms, kSeconds, run.last_ms);
  std::printf(
      "same for a bare sleep loop (floor):    mean %.3f ms, max %.3f ms, after %d sleeps %.3f ms\n",
      floor.mean_ms, floor.max_ms, kSeconds, floor.last_ms);
  std::printf(
      "same for std::this_thread::sleep_for:  mean %.3f ms, max %.3f ms, after %d sleeps %.3f ms\n",
      plain_sleep.mean_ms, plain_sleep.max_ms, kSeconds, plain_sleep.last_ms);
  std::printf("lateness per tick, timer's sleep / plain sleep: %.3f ms / %.3f ms\n",
              floor.last_ms / kSeconds, plain_sleep.last_ms / kSeconds);
  std::printf("accumulated drift, timer / floor:      %.2fx\n", run.last_ms / floor.last_ms);
  return 0;
}
