#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "event_emitter.h"
#include "sleeper.h"

inline constexpr std::chrono::milliseconds TICK_INTERVAL{1000};
inline constexpr std::chrono::milliseconds PAUSE_POLL_INTERVAL{200};

// Each start of a run takes a new number from here and hands it to its worker.
// A worker whose number is no longer the latest belongs to a stopped run that
// a new start has replaced.
std::atomic<std::uint64_t>& latest_run();

// Held by a start while it takes over (the guard on `is_running`, the reset
// of the state, the new run number), by a stop while it raises `stop_flag`,
// and by a worker from its test that its run is neither stopped nor replaced
// to the end of what the test guards: one event sent, or `is_running` cleared
// at its end. So no command comes between a worker's test and its action: once
// a stop or a new start has been answered, the run before it sends nothing
// more, and a replaced worker never ends the new run.
std::mutex& run_handover();

// A value the worker sent, with the order of the event that carried it
// (EventEmitter::emit_in_order).
template <class T>
struct Sent {
  T value;
  std::uint64_t order;
};

// What a page loaded during a run needs to show it as it stands: the run's
// lengths, and the last session, phase and tick its worker sent. A start
// fills in the lengths and clears the rest; only the latest run's worker
// writes here. Read and written only under `run_handover()`.
struct RunRecord {
  std::uint64_t work_seconds = 0;
  std::uint64_t break_seconds = 0;
  std::optional<Sent<nlohmann::json>> session;
  std::optional<Sent<std::string>> phase;
  std::optional<Sent<std::uint64_t>> remaining;
};

RunRecord& run_record();

// The order of the last event that any run sent, 0 before the first; every
// send takes the next. Read and written only under `run_handover()`.
std::uint64_t& last_event_order();

// The body of the timer worker: counts a whole run down and sends every event.
void run_timer(std::shared_ptr<EventEmitter> shell, std::uint64_t work_seconds,
               std::uint64_t break_seconds, std::uint64_t run, const Sleeper& sleep);
