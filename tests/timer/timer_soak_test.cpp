// Thousands of runs started, paused, resumed and stopped on real threads with
// microsecond sleeps, so that stops and starts land at every point of a
// worker's steps. TALVO_SOAK_CYCLES sets the number of cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "timer/timer_commands.h"
#include "timer/timer_state.h"

using namespace std::chrono_literals;

namespace {

// Every event of every run, in the order the workers handed them over.
struct EventLog {
  std::mutex mutex;
  std::vector<std::pair<std::size_t, std::string>> events;  // run index, event name
};

class RunSink : public EventEmitter {
 public:
  RunSink(EventLog& log, std::size_t run) : log_(log), run_(run) {}
  bool emit(std::string_view name, const nlohmann::json&) override {
    std::lock_guard lock(log_.mutex);
    log_.events.emplace_back(run_, std::string(name));
    return true;
  }

 private:
  EventLog& log_;
  std::size_t run_;
};

// A second of the timer lasts a microsecond; the sleep itself takes what the
// system makes of that, tens of microseconds.
void micro_sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(std::chrono::microseconds(duration.count() / 1000));
}

std::size_t cycles() {
  const char* set = std::getenv("TALVO_SOAK_CYCLES");
  return set ? std::strtoull(set, nullptr, 10) : 10'000;
}

class TimerSoak : public ::testing::Test {
 protected:
  void SetUp() override { (void)stop_pomodoro(); }
  void TearDown() override { (void)stop_pomodoro(); }

  // Starts run `index`; its phases are far too long to end by themselves.
  void start(std::size_t index) {
    auto sink = std::make_shared<RunSink>(log, index);
    sinks.push_back(sink);
    (void)start_pomodoro({1'000'000, 1'000'000, 4}, TimerHost{sink, micro_sleep});
  }

  // Reports the first command after which the state is wrong.
  static bool state_is(bool running, bool paused, std::size_t cycle, const char* after) {
    const bool right = timer_state().is_running == running && timer_state().is_paused == paused;
    if (!right) {
      ADD_FAILURE() << "after " << after << " in cycle " << cycle << ": is_running "
                    << timer_state().is_running << ", is_paused " << timer_state().is_paused;
    }
    return right;
  }

  // A worker holds its sink until it ends.
  bool every_worker_ended() {
    for (int i = 0; i < 1000; ++i) {
      if (std::all_of(sinks.begin(), sinks.end(), [](const auto& s) { return s.expired(); })) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  EventLog log;
  std::vector<std::weak_ptr<RunSink>> sinks;
};

TEST_F(TimerSoak, StoppedRunsFallSilentAndTheStateFollowsEveryCommand) {
  const std::size_t total = cycles();
  for (std::size_t cycle = 0; cycle < total; ++cycle) {
    start(cycle);
    if (!state_is(true, false, cycle, "start")) break;
    std::this_thread::sleep_for(1us);
    if (cycle % 2 == 1) {
      (void)pause_pomodoro();
      if (!state_is(true, true, cycle, "pause")) break;
      std::this_thread::sleep_for(1us);
      (void)resume_pomodoro();
      if (!state_is(true, false, cycle, "resume")) break;
      std::this_thread::sleep_for(1us);
    }
    // Still running: no replaced worker may have ended this run.
    if (!state_is(true, false, cycle, "the run's last command")) break;
    (void)stop_pomodoro();
    if (!state_is(false, false, cycle, "stop")) break;
  }
  ASSERT_TRUE(every_worker_ended());

  std::size_t latest = 0;
  std::size_t stray = 0;
  const std::lock_guard lock(log.mutex);
  for (const auto& [run, name] : log.events) {
    if (run < latest) ++stray;
    latest = std::max(latest, run);
  }
  EXPECT_EQ(stray, 0u) << "events of a stopped run after the next run's first event";
}

}  // namespace
