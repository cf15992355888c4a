#pragma once

#include <atomic>
#include <cstdint>

// Process-wide state shared by the four commands and the timer worker. Each
// cell is independent; every write is a sequentially consistent store or
// exchange. A start's take-over, a stop, and a worker's sends and last clear
// of `is_running` also hold `run_handover()` (run_timer.h), so that nothing
// of a run follows the answer of the stop or start that ended it, and a
// replaced worker cannot end the run that replaced it.
struct TimerState {
  std::atomic<bool> is_running{false};
  std::atomic<bool> is_paused{false};
  std::atomic<bool> stop_flag{false};
  std::atomic<std::uint8_t> total_sessions{1};
};

TimerState& timer_state();
