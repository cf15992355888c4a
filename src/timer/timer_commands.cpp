#include "timer_commands.h"

#include <cstdio>
#include <cstdlib>

#include "contract.h"
#include "run_timer.h"
#include "support/spawn_thread.h"
#include "timer_state.h"

namespace {

constexpr std::size_t kWorkerStackBytes = 2 * 1024 * 1024;

// Called with `run_handover()` held.
bool under_way(const RunRecord& record) {
  return timer_state().is_running.load() &&
         !(record.phase && record.phase->value == phase::finished);
}

nlohmann::json value_or_null(const auto& sent) {
  return sent ? nlohmann::json(sent->value) : nlohmann::json(nullptr);
}

nlohmann::json order_or_null(const auto& sent) {
  return sent ? nlohmann::json(sent->order) : nlohmann::json(nullptr);
}

}  // namespace

CommandOutcome start_pomodoro(const StartArgs& args, const TimerHost& host) {
  TimerState& state = timer_state();
  std::uint64_t run = 0;
  {
    const std::lock_guard handover(run_handover());
    if (state.is_running.exchange(true)) return CommandOutcome::reply(nullptr);
    state.stop_flag.store(false);
    state.is_paused.store(false);
    state.total_sessions.store(args.sessions < 2 ? 1 : args.sessions);
    run = latest_run().fetch_add(1) + 1;
    run_record() = {args.work_seconds, args.break_seconds, std::nullopt, std::nullopt,
                    std::nullopt};
  }
  auto spawned = spawn_detached(
      kWorkerStackBytes, [shell = host.shell, sleep = host.sleep, args, run]() mutable {
        run_timer(std::move(shell), args.work_seconds, args.break_seconds, run, sleep);
      });
  if (!spawned) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", spawned.error().c_str());
    std::abort();
  }
  return CommandOutcome::reply(nullptr);
}

CommandOutcome pause_pomodoro() {
  timer_state().is_paused.store(true);
  return CommandOutcome::reply(nullptr);
}

CommandOutcome resume_pomodoro() {
  timer_state().is_paused.store(false);
  return CommandOutcome::reply(nullptr);
}

CommandOutcome stop_pomodoro() {
  TimerState& state = timer_state();
  // Taken so that the worker's next send, already tested or not, cannot follow this answer.
  const std::lock_guard handover(run_handover());
  state.stop_flag.store(true);
  state.is_running.store(false);
  state.is_paused.store(false);
  state.total_sessions.store(1);
  return CommandOutcome::reply(nullptr);
}

CommandOutcome pomodoro_state() {
  const TimerState& state = timer_state();
  const std::lock_guard handover(run_handover());
  const RunRecord& record = run_record();
  if (!under_way(record)) return CommandOutcome::reply({{"running", false}});
  return CommandOutcome::reply({{"running", true},
                                {"paused", state.is_paused.load()},
                                {"workSeconds", record.work_seconds},
                                {"breakSeconds", record.break_seconds},
                                {"sessions", state.total_sessions.load()},
                                {"session", value_or_null(record.session)},
                                {"phase", value_or_null(record.phase)},
                                {"remaining", value_or_null(record.remaining)},
                                {"order", last_event_order()},
                                {"sessionOrder", order_or_null(record.session)},
                                {"phaseOrder", order_or_null(record.phase)},
                                {"remainingOrder", order_or_null(record.remaining)}});
}

bool run_under_way() {
  const std::lock_guard handover(run_handover());
  return under_way(run_record());
}

std::optional<CommandOutcome> handle_command(std::string_view name, const CallArgs& args,
                                             const TimerHost& host) {
  if (name == kStartPomodoro) {
    auto decoded = decode_start_args(args);
    if (!decoded) return CommandOutcome::refusal(decoded.error());
    return start_pomodoro(*decoded, host);
  }
  if (name == kPausePomodoro) return pause_pomodoro();
  if (name == kResumePomodoro) return resume_pomodoro();
  if (name == kStopPomodoro) return stop_pomodoro();
  if (name == kPomodoroState) return pomodoro_state();
  return std::nullopt;
}
