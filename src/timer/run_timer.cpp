#include "run_timer.h"

#include "contract.h"
#include "timer_state.h"

std::atomic<std::uint64_t>& latest_run() {
  static std::atomic<std::uint64_t> run{0};
  return run;
}

std::mutex& run_handover() {
  static std::mutex handover;
  return handover;
}

RunRecord& run_record() {
  // Never destroyed: a detached worker may still write here while the process exits.
  static RunRecord* const record = new RunRecord;
  return *record;
}

std::uint64_t& last_event_order() {
  static std::uint64_t order = 0;
  return order;
}

namespace {

// Called with `run_handover()` held, for the latest run only.
void record_sent(std::string_view name, const nlohmann::json& payload, std::uint64_t order) {
  RunRecord& record = run_record();
  if (name == kSessionEvent) record.session = {{payload, order}};
  if (name == kPhaseEvent) record.phase = {{payload.get<std::string>(), order}};
  if (name == kTickEvent) record.remaining = {{payload.get<std::uint64_t>(), order}};
}

struct Worker {
  EventEmitter& shell;
  std::uint64_t run;
  const Sleeper& sleep;

  // A start clears `stop_flag` before it creates its worker, so a worker that
  // slept through a stop and a new start would otherwise count on beside the
  // new one. The run number tells it that it has been replaced.
  bool replaced() const { return latest_run().load() != run; }

  bool stopped() const { return timer_state().stop_flag.load() || replaced(); }

  // Sends unless the run has been stopped or replaced; returns false when it
  // has. The test is made under the lock that the stop and the start take, so
  // nothing of this run follows their answer: not the tick of the second
  // under way, nor the phase ends it would bring.
  bool send(std::string_view name, const nlohmann::json& payload) const {
    const std::lock_guard handover(run_handover());
    if (stopped()) return false;
    const std::uint64_t order = ++last_event_order();
    record_sent(name, payload, order);
    (void)shell.emit_in_order(name, payload, order);
    return true;
  }

  // Returns false when the run was abandoned.
  bool count_down(std::uint64_t length) const {
    std::uint64_t remaining = length;
    while (remaining != 0) {
      if (stopped()) return false;
      if (timer_state().is_paused.load()) {
        sleep(PAUSE_POLL_INTERVAL);
        continue;
      }
      sleep(TICK_INTERVAL);
      --remaining;
      if (!send(kTickEvent, remaining)) return false;
    }
    return true;
  }

  void run_all(std::uint64_t work_seconds, std::uint64_t break_seconds) const {
    const std::uint8_t total = timer_state().total_sessions.load();
    for (unsigned session = 1; session <= total; ++session) {
      if (stopped()) return;
      const bool counted =
          send(kSessionEvent, session_info(static_cast<std::uint8_t>(session), total)) &&
          send(kPhaseEvent, phase::work_start) && count_down(work_seconds) &&
          send(kPhaseEvent, phase::work_done) && send(kPhaseEvent, phase::break_start) &&
          count_down(break_seconds) && send(kPhaseEvent, phase::break_done);
      if (!counted) return;
    }
    if (send(kPhaseEvent, phase::finished)) send(kFinishedEvent, nullptr);
  }
};

}  // namespace

void run_timer(std::shared_ptr<EventEmitter> shell, std::uint64_t work_seconds,
               std::uint64_t break_seconds, std::uint64_t run, const Sleeper& sleep) {
  const Worker worker{*shell, run, sleep};
  worker.run_all(work_seconds, break_seconds);
  {
    // A replaced worker leaves `is_running` to the run that replaced it.
    const std::lock_guard handover(run_handover());
    if (!worker.replaced()) timer_state().is_running.store(false);
  }
  shell.reset();
}
