#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "timer/sleeper.h"

// A clock that only moves when the worker sleeps. Actions scheduled at a time
// run at the end of the sleep that spans it, the way a command arriving during
// a sleep is seen by the worker only after it wakes.
class VirtualTime {
 public:
  using ms = std::chrono::milliseconds;

  void at(ms when, std::function<void()> action) { actions_.push_back({when, std::move(action)}); }

  Sleeper sleeper() {
    return [this](ms duration) {
      const ms start = now;
      now += duration;
      for (auto& [when, action] : actions_) {
        if (action && when > start && when <= now) std::exchange(action, nullptr)();
      }
    };
  }

  ms now{0};

 private:
  std::vector<std::pair<ms, std::function<void()>>> actions_;
};
