#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "event_emitter.h"
#include "sleeper.h"

inline constexpr std::chrono::milliseconds TICK_INTERVAL{1000};
inline constexpr std::chrono::milliseconds PAUSE_POLL_INTERVAL{200};

// Each start of a run takes a new number from here and hands it to its worker.
// A worker whose number is no longer the latest belongs to a stopped run that
// a new start has replaced.
std::atomic<std::uint64_t>& latest_run();

// The body of the timer worker: counts a whole run down and sends every event.
void run_timer(std::shared_ptr<EventEmitter> shell, std::uint64_t work_seconds,
               std::uint64_t break_seconds, std::uint64_t run, const Sleeper& sleep);
