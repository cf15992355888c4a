#include "timer/timer_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "recording_emitter.h"
#include "timer/run_timer.h"
#include "timer/timer_state.h"

using namespace std::chrono_literals;

namespace {

// Sleeps that last until the test lets them end, so that commands can be
// placed exactly inside a worker's sleep while real threads run the workers.
// Each worker's sleeper holds a share of it, so the test can wait for every
// worker to be gone before the next test begins.
class HeldSleeps : public std::enable_shared_from_this<HeldSleeps> {
 public:
  Sleeper sleeper() {
    return [self = shared_from_this()](std::chrono::milliseconds) {
      std::unique_lock lock(self->mutex_);
      ++self->sleeping_;
      self->changed_.notify_all();
      const auto generation = self->released_;
      self->changed_.wait(lock, [&] { return self->open_ || self->released_ != generation; });
    };
  }

  // Waits until `count` sleeps have begun in total.
  void wait_for_sleeps(int count) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 5s, [&] { return sleeping_ >= count; }));
  }

  // Ends every sleep under way.
  void release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }

  // From now on no sleep waits; returns once no worker holds a sleeper.
  bool open_and_wait_for_workers() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
      changed_.notify_all();
    }
    for (int i = 0; i < 500 && weak_from_this().use_count() > 1; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return weak_from_this().use_count() == 1;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int sleeping_ = 0;
  int released_ = 0;
  bool open_ = false;
};

StartArgs args(std::uint64_t work, std::uint64_t brk, std::uint8_t sessions) {
  return {work, brk, sessions};
}

bool wait_until_idle() {
  for (int i = 0; i < 500 && timer_state().is_running; ++i) std::this_thread::sleep_for(10ms);
  return !timer_state().is_running;
}

class TimerCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)stop_pomodoro();
    timer_state().stop_flag = false;
  }
  void TearDown() override {
    (void)stop_pomodoro();
    EXPECT_TRUE(sleeps->open_and_wait_for_workers());
  }

  TimerHost host(std::shared_ptr<RecordingEmitter> emitter) { return {emitter, sleeps->sleeper()}; }

  std::shared_ptr<HeldSleeps> sleeps = std::make_shared<HeldSleeps>();
};

TEST_F(TimerCommandsTest, CommandsMoveTheStateAsTheTablesSay) {
  TimerState& s = timer_state();
  (void)pause_pomodoro();
  EXPECT_TRUE(s.is_paused);
  EXPECT_FALSE(s.is_running);
  (void)resume_pomodoro();
  EXPECT_FALSE(s.is_paused);

  (void)pause_pomodoro();
  (void)stop_pomodoro();
  EXPECT_TRUE(s.stop_flag);
  EXPECT_FALSE(s.is_paused);

  auto emitter = std::make_shared<RecordingEmitter>();
  (void)pause_pomodoro();
  (void)start_pomodoro(args(5, 5, 7), host(emitter));
  EXPECT_TRUE(s.is_running);
  EXPECT_FALSE(s.is_paused);
  EXPECT_FALSE(s.stop_flag);
  EXPECT_EQ(s.total_sessions, 7);

  (void)stop_pomodoro();
  EXPECT_FALSE(s.is_running);
  EXPECT_EQ(s.total_sessions, 1);
}

TEST_F(TimerCommandsTest, SessionsBelowTwoMeanOne) {
  for (std::uint8_t sessions : {0, 1}) {
    (void)start_pomodoro(args(5, 5, sessions), host(std::make_shared<RecordingEmitter>()));
    EXPECT_EQ(timer_state().total_sessions, 1);
    (void)stop_pomodoro();
  }
}

TEST_F(TimerCommandsTest, SecondStartDuringARunCreatesNoWorker) {
  auto first = std::make_shared<RecordingEmitter>();
  auto second = std::make_shared<RecordingEmitter>();
  (void)start_pomodoro(args(1, 0, 1), host(first));
  (void)pause_pomodoro();
  const auto outcome = start_pomodoro(args(9, 9, 9), host(second));
  EXPECT_FALSE(outcome.refused);
  EXPECT_TRUE(outcome.value.is_null());
  // The run under way stays paused and keeps its session count.
  EXPECT_TRUE(timer_state().is_paused);
  EXPECT_EQ(timer_state().total_sessions, 1);
  sleeps->wait_for_sleeps(1);
  EXPECT_TRUE(second->events().empty());
}

TEST_F(TimerCommandsTest, FinishedRunClearsRunningAndANewStartIsAccepted) {
  auto emitter = std::make_shared<RecordingEmitter>();
  (void)start_pomodoro(args(0, 0, 2), host(emitter));
  ASSERT_TRUE(emitter->wait_for(2 * 5 + 2, 5s));
  ASSERT_TRUE(wait_until_idle());
  auto again = std::make_shared<RecordingEmitter>();
  (void)start_pomodoro(args(0, 0, 1), host(again));
  EXPECT_TRUE(again->wait_for(5 + 2, 5s));
}

TEST_F(TimerCommandsTest, StopWithNoRunThenStartCountsNormally) {
  (void)stop_pomodoro();
  auto emitter = std::make_shared<RecordingEmitter>();
  (void)start_pomodoro(args(1, 0, 1), host(emitter));
  sleeps->wait_for_sleeps(1);
  sleeps->release();
  // session, work_start, tick, work_done, break_start, break_done, finished twice
  ASSERT_TRUE(emitter->wait_for(8, 5s));
  EXPECT_EQ(emitter->events()[2].name, "tick");
  EXPECT_EQ(emitter->events().back().name, "finished");
}

// `state` with the orders that the state command adds to it after the events
// `emitter` has had: that of the event that carried each of the last session,
// phase and tick, and that of the last event.
nlohmann::json with_orders(nlohmann::json state, const RecordingEmitter& emitter) {
  for (const char* key : {"sessionOrder", "phaseOrder", "remainingOrder"}) state[key] = nullptr;
  const auto events = emitter.events();
  const auto orders = emitter.orders();
  for (std::size_t i = 0; i < events.size(); ++i) {
    state[(events[i].name == "tick" ? "remaining" : events[i].name) + "Order"] = orders[i];
    state["order"] = orders[i];
  }
  return state;
}

// A page loaded at any point of a run learns from the state command what the
// page that saw every event shows: the session, the phase and the last tick,
// and where each stands among the events, so that it can tell them from the
// events it hears itself.
TEST_F(TimerCommandsTest, StateTellsHowTheRunStandsAtEachStep) {
  using nlohmann::json;
  const json idle = {{"running", false}};
  EXPECT_EQ(pomodoro_state().value, idle);

  auto emitter = std::make_shared<RecordingEmitter>();
  (void)start_pomodoro(args(3, 2, 2), host(emitter));
  const auto running = [](json session, const char* phase, json remaining, bool paused = false) {
    return json{{"running", true},   {"paused", paused},      {"workSeconds", 3},
                {"breakSeconds", 2}, {"sessions", 2},         {"session", session},
                {"phase", phase},    {"remaining", remaining}};
  };
  const json first = {{"current", 1}, {"total", 2}};
  const json second = {{"current", 2}, {"total", 2}};
  struct Step {
    const char* during;
    json state;
  };
  // The worker sleeps once before each tick; the state is read inside each sleep.
  const Step steps[] = {
      {"the first second", running(first, "work_start", nullptr)},
      {"the second second", running(first, "work_start", 2)},
      {"the last second of work", running(first, "work_start", 1)},
      {"the first second of the break", running(first, "break_start", 0)},
      {"the last second of the break", running(first, "break_start", 1)},
      {"the first second of the last session", running(second, "work_start", 0)},
  };
  for (int i = 0; i < static_cast<int>(std::size(steps)); ++i) {
    if (i > 0) sleeps->release();
    sleeps->wait_for_sleeps(i + 1);
    EXPECT_EQ(pomodoro_state().value, with_orders(steps[i].state, *emitter)) << steps[i].during;
  }
  // One order after the other, none left out.
  const auto orders = emitter->orders();
  for (std::size_t i = 1; i < orders.size(); ++i) EXPECT_EQ(orders[i], orders[i - 1] + 1);
  (void)pause_pomodoro();
  EXPECT_EQ(pomodoro_state().value, with_orders(running(second, "work_start", 0, true), *emitter));
  (void)resume_pomodoro();
  (void)stop_pomodoro();
  EXPECT_EQ(pomodoro_state().value, idle);
  // A pause with no run under way is no run.
  (void)pause_pomodoro();
  EXPECT_EQ(pomodoro_state().value, idle);
}

TEST_F(TimerCommandsTest, StateOfAFinishedRunIsIdleAndANewRunStartsAfresh) {
  auto emitter = std::make_shared<RecordingEmitter>();
  (void)start_pomodoro(args(0, 0, 1), host(emitter));
  ASSERT_TRUE(emitter->wait_for(7, 5s));
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(pomodoro_state().value, nlohmann::json({{"running", false}}));

  // Nothing of the last run's session, phase or clock is left in the next one.
  (void)start_pomodoro(args(5, 1, 3), host(emitter));
  const auto state = pomodoro_state().value;
  EXPECT_EQ(state["workSeconds"], 5);
  EXPECT_EQ(state["sessions"], 3);
  EXPECT_TRUE(state["remaining"].is_null());
  EXPECT_TRUE(state["phase"].is_null() || state["phase"] == "work_start") << state;
}

TEST(StateCommand, IsAnsweredWhateverTheArgumentsAndChangesNothing) {
  (void)stop_pomodoro();
  const TimerHost host{nullptr};
  for (const CallArgs& call_args :
       {CallArgs{nlohmann::json::object()}, CallArgs{nlohmann::json::parse(R"({"running":true})")},
        CallArgs{RawBytes{0xff, 0x00}}}) {
    const auto outcome = handle_command("pomodoro_state", call_args, host);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->refused);
    EXPECT_EQ(outcome->value, nlohmann::json({{"running", false}}));
    EXPECT_FALSE(timer_state().is_running);
  }
  EXPECT_FALSE(handle_command("Pomodoro_state", nlohmann::json::object(), host).has_value());
}

// Once the stop has been answered nothing of the stopped run is sent: not the
// tick of the second under way, nor the phase ends that second would bring.
TEST_F(TimerCommandsTest, NothingOfAStoppedRunFollowsTheStopsAnswer) {
  struct Case {
    const char* during;
    std::uint64_t work;
    int sleeps_before_stop;  // the stop comes inside the worker's sleep of this number
    std::vector<std::string> sent;
  };
  const std::string session = R"(session {"current":1,"total":1})";
  const Case cases[] = {
      {"a second in the middle of work", 3, 2, {session, R"(phase "work_start")", "tick 2"}},
      // No tick 0, "work_done" or "break_start".
      {"the last second of work", 1, 1, {session, R"(phase "work_start")"}},
      // No tick 0, "break_done" or "finished".
      {"the last second of the run",
       1,
       2,
       {session, R"(phase "work_start")", "tick 0", R"(phase "work_done")",
        R"(phase "break_start")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.during);
    auto held = std::make_shared<HeldSleeps>();
    auto emitter = std::make_shared<RecordingEmitter>();
    (void)start_pomodoro(args(c.work, 1, 1), {emitter, held->sleeper()});
    for (int sleep = 1; sleep <= c.sleeps_before_stop; ++sleep) {
      if (sleep > 1) held->release();
      held->wait_for_sleeps(sleep);
    }
    (void)stop_pomodoro();
    held->release();
    ASSERT_TRUE(held->open_and_wait_for_workers());
    std::vector<std::string> sent;
    for (const auto& e : emitter->events()) sent.push_back(e.name + " " + e.payload);
    EXPECT_EQ(sent, c.sent);
    EXPECT_FALSE(timer_state().is_running);
  }
}

// A stop on another thread while the worker is inside a send: the stop waits
// for that send, and no send follows its answer.
TEST_F(TimerCommandsTest, AStopDuringASendWaitsForItAndEndsTheRun) {
  class StopDuringFirstTick : public EventEmitter {
   public:
    bool emit(std::string_view name, const nlohmann::json& payload) override {
      const std::string event = std::string(name) + " " + payload.dump();
      if (event == "tick 0" && !stopper_.joinable()) {
        stopper_ = std::thread([this] {
          (void)stop_pomodoro();
          stopped_ = true;
        });
        // The stop has its chance to be answered before this send ends.
        std::this_thread::sleep_for(100ms);
      }
      const std::lock_guard lock(mutex_);
      sent_.push_back(event + (stopped_ ? " after the stop's answer" : ""));
      return true;
    }
    std::vector<std::string> finish() {
      if (stopper_.joinable()) stopper_.join();
      const std::lock_guard lock(mutex_);
      return sent_;
    }

   private:
    std::thread stopper_;
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::vector<std::string> sent_;
  };
  auto emitter = std::make_shared<StopDuringFirstTick>();
  // A break far too long to end by itself: only the stop ends the run.
  (void)start_pomodoro(args(1, 100'000, 1), {emitter, [](std::chrono::milliseconds) {
                                               std::this_thread::sleep_for(1ms);
                                             }});
  for (int i = 0; i < 500 && emitter.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(emitter.use_count(), 1) << "the stop did not end the run";
  const auto sent = emitter->finish();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[2], "tick 0");
  for (const auto& event : sent)
    EXPECT_EQ(event.find("after the stop"), std::string::npos) << event;
}

// A worker still asleep when its run is stopped and a new one started must
// never speak again, nor end the new run's `is_running`.
TEST_F(TimerCommandsTest, ReplacedWorkerStaysSilent) {
  auto old_run = std::make_shared<RecordingEmitter>();
  auto new_run = std::make_shared<RecordingEmitter>();
  (void)start_pomodoro(args(1, 0, 1), host(old_run));
  sleeps->wait_for_sleeps(1);  // the old worker is inside its only second

  (void)stop_pomodoro();
  (void)start_pomodoro(args(2, 0, 1), host(new_run));
  sleeps->wait_for_sleeps(2);  // the new worker is inside its first second

  sleeps->release();  // both wake
  ASSERT_TRUE(new_run->wait_for(3, 5s));
  sleeps->wait_for_sleeps(3);  // the new worker sleeps its second second

  const auto old_events = old_run->events();
  ASSERT_EQ(old_events.size(), 2u);  // session and work_start only
  EXPECT_EQ(old_events[1].payload, R"("work_start")");
  EXPECT_TRUE(timer_state().is_running);

  sleeps->release();
  ASSERT_TRUE(new_run->wait_for(8, 5s));
  EXPECT_TRUE(wait_until_idle());
  EXPECT_EQ(old_run->events().size(), 2u);
}

// Events of both runs in the order they were handed over, each marked with
// its run; the old run's sink stops and starts a new run from another thread
// while it is inside one chosen send, the way the page's commands can arrive
// at any moment of a worker's steps.
class InterleavedRuns {
 public:
  class Sink : public EventEmitter {
   public:
    Sink(InterleavedRuns& runs, int run) : runs_(runs), run_(run) {}
    bool emit(std::string_view name, const nlohmann::json& payload) override {
      // The old run's event is recorded only once the new run has had its
      // chance to send its first one: an old worker that sends without the
      // hand-over lock is then caught speaking inside the new run.
      if (run_ == 0 && payload.dump() == runs_.replace_during_) runs_.replace_old_run();
      runs_.record(run_, std::string(name) + " " + payload.dump());
      return true;
    }

   private:
    InterleavedRuns& runs_;
    int run_;
  };

  explicit InterleavedRuns(std::string replace_during)
      : replace_during_(std::move(replace_during)) {}
  ~InterleavedRuns() {
    if (replacer_.joinable()) replacer_.join();
  }

  std::vector<std::pair<int, std::string>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until the new run has ended.
  bool new_run_finished() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] {
      return std::find(events_.begin(), events_.end(),
                       std::pair<int, std::string>(1, "finished null")) != events_.end();
    });
  }

  // Each worker holds its sink until it ends.
  bool workers_ended() const {
    for (int i = 0; i < 500 && (old_run.use_count() > 1 || new_run.use_count() > 1); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return old_run.use_count() == 1 && new_run.use_count() == 1;
  }

  std::shared_ptr<Sink> old_run = std::make_shared<Sink>(*this, 0);
  std::shared_ptr<Sink> new_run = std::make_shared<Sink>(*this, 1);
  Sleeper sleep = [](std::chrono::milliseconds) {};

 private:
  void record(int run, std::string event) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(run, std::move(event));
    changed_.notify_all();
  }

  // Stop and start from another thread; give the new run a moment to send its
  // first event while the old worker is still inside its send. With the lock
  // the start waits for that send, so the moment passes without one.
  void replace_old_run() {
    // The chosen payload may come again while the stop waits for the lock.
    if (replacer_.joinable()) return;
    replacer_ = std::thread([this] {
      (void)stop_pomodoro();
      (void)start_pomodoro(args(0, 0, 1), {new_run, sleep});
    });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 200ms, [&] {
      return std::any_of(events_.begin(), events_.end(), [](auto& e) { return e.first == 1; });
    });
  }

  const std::string replace_during_;
  std::thread replacer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int, std::string>> events_;
};

// Whatever the old run sends after the new run's first event would show the old
// run's clock or phase inside the new run.
TEST_F(TimerCommandsTest, StoppedRunSendsNothingAfterTheNextRunBegins) {
  // Inside each send that another send follows with no test between them.
  for (const char* replace_during : {R"({"current":1,"total":2})", R"("work_done")", "0"}) {
    SCOPED_TRACE(replace_during);
    InterleavedRuns runs(replace_during);
    (void)start_pomodoro(args(2, 0, 2), {runs.old_run, runs.sleep});
    ASSERT_TRUE(runs.new_run_finished());
    ASSERT_TRUE(runs.workers_ended());
    const auto events = runs.events();
    const auto first_new =
        std::find_if(events.begin(), events.end(), [](const auto& e) { return e.first == 1; });
    const auto stray =
        std::find_if(first_new, events.end(), [](const auto& e) { return e.first == 0; });
    EXPECT_EQ(stray, events.end()) << "old run sent " << stray->second;
    EXPECT_FALSE(timer_state().is_running);
  }
}

// The pace of a real run, with real sleeps: the two-session timeline takes six
// seconds.
TEST(RealTimeRun, KeepsTheOneSecondPace) {
  (void)stop_pomodoro();
  auto emitter = std::make_shared<RecordingEmitter>();
  const auto began = std::chrono::steady_clock::now();
  (void)start_pomodoro(args(2, 1, 2), {emitter});
  ASSERT_TRUE(emitter->wait_for(18, 10s));
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, 6s);
  EXPECT_LT(took, 8s);
  EXPECT_TRUE(wait_until_idle());
}

}  // namespace
