#include "timer/run_timer.h"

#include <gtest/gtest.h>

#include "recording_emitter.h"
#include "timer/timer_commands.h"
#include "timer/timer_state.h"
#include "virtual_time.h"

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

namespace {

SentEvent ev(ms at, const char* name, const char* payload) { return {at, name, payload}; }

// Runs one worker to its end on the test's thread, on virtual time, with the
// state as a start of `sessions` leaves it.
class RunTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TimerState& s = timer_state();
    s.is_running = true;
    s.is_paused = false;
    s.stop_flag = false;
    s.total_sessions = 1;
  }

  std::vector<SentEvent> run(std::uint8_t sessions, std::uint64_t work, std::uint64_t brk) {
    timer_state().total_sessions = sessions;
    auto emitter = std::make_shared<RecordingEmitter>(&clock.now);
    run_timer(emitter, work, brk, latest_run().load(), clock.sleeper());
    return emitter->events();
  }

  VirtualTime clock;
};

TEST_F(RunTimerTest, TwoSessionsFollowTheTimeline) {
  const std::vector<SentEvent> expected = {
      ev(0ms, "session", R"({"current":1,"total":2})"),
      ev(0ms, "phase", R"("work_start")"),
      ev(1000ms, "tick", "1"),
      ev(2000ms, "tick", "0"),
      ev(2000ms, "phase", R"("work_done")"),
      ev(2000ms, "phase", R"("break_start")"),
      ev(3000ms, "tick", "0"),
      ev(3000ms, "phase", R"("break_done")"),
      ev(3000ms, "session", R"({"current":2,"total":2})"),
      ev(3000ms, "phase", R"("work_start")"),
      ev(4000ms, "tick", "1"),
      ev(5000ms, "tick", "0"),
      ev(5000ms, "phase", R"("work_done")"),
      ev(5000ms, "phase", R"("break_start")"),
      ev(6000ms, "tick", "0"),
      ev(6000ms, "phase", R"("break_done")"),
      ev(6000ms, "phase", R"("finished")"),
      ev(6000ms, "finished", "null"),
  };
  EXPECT_EQ(run(2, 2, 1), expected);
  EXPECT_FALSE(timer_state().is_running);
}

struct WholeRun {
  const char* name;
  std::uint8_t sessions;
  std::uint64_t work, brk;
  std::size_t ticks;
  std::size_t events;
  ms duration;
  const char* last_session;  // payload of the last `session` event, if any
};

void PrintTo(const WholeRun& c, std::ostream* os) { *os << c.name; }

class WholeRunTest : public RunTimerTest, public ::testing::WithParamInterface<WholeRun> {};

TEST_P(WholeRunTest, CountsEverySessionAndEnds) {
  const WholeRun& c = GetParam();
  const auto events = run(c.sessions, c.work, c.brk);
  std::size_t ticks = 0;
  std::string last_session;
  for (const auto& e : events) {
    ticks += e.name == "tick";
    if (e.name == "session") last_session = e.payload;
  }
  EXPECT_EQ(ticks, c.ticks);
  EXPECT_EQ(events.size(), c.events);
  EXPECT_EQ(clock.now, c.duration);
  EXPECT_EQ(last_session, c.last_session);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], ev(c.duration, "phase", R"("finished")"));
  EXPECT_EQ(events.back(), ev(c.duration, "finished", "null"));
  EXPECT_FALSE(timer_state().is_running);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WholeRunTest,
    ::testing::Values(WholeRun{"ZeroLengths", 3, 0, 0, 0, 3 * 5 + 2, 0ms,
                               R"({"current":3,"total":3})"},
                      WholeRun{"ZeroTotalSendsOnlyTheEnd", 0, 5, 5, 0, 2, 0ms, ""},
                      WholeRun{"MostSessions", 255, 0, 1, 255, 255 * 6 + 2, 255s,
                               R"({"current":255,"total":255})"},
                      WholeRun{"ClassicPomodoro", 4, 1500, 300, 7200, 7200 + 4 * 5 + 2, 7200s,
                               R"({"current":4,"total":4})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop or pause that arrives at `at` on the run's clock, and the events that
// the run sends from the last one before it onwards.
struct Interruption {
  const char* name;
  std::uint8_t sessions;
  std::uint64_t work, brk;
  std::vector<std::pair<ms, CommandOutcome (*)()>> commands;
  std::vector<SentEvent> tail;
  ms ends_at;
};

void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

class InterruptionTest : public RunTimerTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptionTest, SendsWhatThePhaseStillOwes) {
  const Interruption& c = GetParam();
  for (auto [when, command] : c.commands) clock.at(when, [command] { (void)command(); });
  const auto events = run(c.sessions, c.work, c.brk);
  ASSERT_GE(events.size(), c.tail.size());
  const std::vector<SentEvent> tail(events.end() - static_cast<long>(c.tail.size()), events.end());
  EXPECT_EQ(tail, c.tail);
  EXPECT_EQ(clock.now, c.ends_at);
  EXPECT_FALSE(timer_state().is_running);
}

// A stop ends the run at once as far as the page can tell: whatever the
// second under way would have sent, its tick or the phase ends it brings, is
// not sent. A pause lets that second count and end its phase.
INSTANTIATE_TEST_SUITE_P(
    Stops, InterruptionTest,
    ::testing::Values(Interruption{"StopMidPhaseSendsNoMoreTicks",
                                   1,
                                   3,
                                   1,
                                   {{1500ms, stop_pomodoro}},
                                   {ev(0ms, "phase", R"("work_start")"), ev(1000ms, "tick", "2")},
                                   2000ms},
                      Interruption{"StopInLastWorkSecondSendsNoPhaseEnd",
                                   1,
                                   2,
                                   1,
                                   {{1500ms, stop_pomodoro}},
                                   {ev(0ms, "phase", R"("work_start")"), ev(1000ms, "tick", "1")},
                                   2000ms},
                      Interruption{"StopInLastWorkSecondWithZeroBreakSendsNoFinish",
                                   1,
                                   2,
                                   0,
                                   {{1500ms, stop_pomodoro}},
                                   {ev(0ms, "phase", R"("work_start")"), ev(1000ms, "tick", "1")},
                                   2000ms},
                      Interruption{"StopInLastWorkSecondWithZeroBreakSendsNoNextSession",
                                   2,
                                   2,
                                   0,
                                   {{1500ms, stop_pomodoro}},
                                   {ev(0ms, "phase", R"("work_start")"), ev(1000ms, "tick", "1")},
                                   2000ms},
                      Interruption{"StopInLastBreakSecondOfLastSessionSendsNoFinish",
                                   1,
                                   1,
                                   1,
                                   {{1500ms, stop_pomodoro}},
                                   {ev(1000ms, "tick", "0"), ev(1000ms, "phase", R"("work_done")"),
                                    ev(1000ms, "phase", R"("break_start")")},
                                   2000ms},
                      Interruption{"StopWhilePausedEndsAtNextPoll",
                                   1,
                                   3,
                                   1,
                                   {{500ms, pause_pomodoro}, {1500ms, stop_pomodoro}},
                                   {ev(0ms, "phase", R"("work_start")"), ev(1000ms, "tick", "2")},
                                   1600ms},
                      Interruption{"PauseInLastWorkSecondBeginsTheBreakPaused",
                                   1,
                                   2,
                                   2,
                                   {{1500ms, pause_pomodoro}, {3000ms, stop_pomodoro}},
                                   {ev(2000ms, "tick", "0"), ev(2000ms, "phase", R"("work_done")"),
                                    ev(2000ms, "phase", R"("break_start")")},
                                   3000ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTimerTest, PauseHoldsTheCountAndResumeStartsAWholeSecond) {
  clock.at(500ms, [] { (void)pause_pomodoro(); });
  clock.at(2300ms, [] { (void)resume_pomodoro(); });
  const auto events = run(1, 3, 0);
  std::vector<SentEvent> ticks;
  for (const auto& e : events) {
    if (e.name == "tick") ticks.push_back(e);
  }
  // The second under way when the pause came is counted; the resume is seen at
  // the poll at 2.4 s and a fresh second follows.
  const std::vector<SentEvent> expected = {ev(1000ms, "tick", "2"), ev(3400ms, "tick", "1"),
                                           ev(4400ms, "tick", "0")};
  EXPECT_EQ(ticks, expected);
}

TEST_F(RunTimerTest, StopBeforeTheFirstSessionSendsNothing) {
  timer_state().stop_flag = true;
  EXPECT_TRUE(run(4, 10, 10).empty());
  EXPECT_FALSE(timer_state().is_running);
}

}  // namespace
