#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "timer/event_emitter.h"

// One event as a run sent it: when (on the test's clock), its name and its
// payload as the JSON text that leaves the native side.
struct SentEvent {
  std::chrono::milliseconds at{0};
  std::string name;
  std::string payload;
  bool operator==(const SentEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const SentEvent& e) {
  return os << e.at.count() << "ms " << e.name << " " << e.payload;
}

// Records every event; the clock it stamps them with is the test's to set.
class RecordingEmitter : public EventEmitter {
 public:
  explicit RecordingEmitter(const std::chrono::milliseconds* clock = nullptr) : clock_(clock) {}

  bool emit(std::string_view name, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back(
        {clock_ ? *clock_ : std::chrono::milliseconds{0}, std::string(name), payload.dump()});
    changed_.notify_all();
    return false;  // the worker must not care
  }

  bool emit_in_order(std::string_view name, const nlohmann::json& payload,
                     std::uint64_t order) override {
    {
      std::lock_guard lock(mutex_);
      orders_.push_back(order);
    }
    return emit(name, payload);
  }

  std::vector<SentEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The order each event was sent with, as `events()` lists them.
  std::vector<std::uint64_t> orders() const {
    std::lock_guard lock(mutex_);
    return orders_;
  }

  // Waits until `count` events have arrived or the timeout passes.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
  }

 private:
  const std::chrono::milliseconds* clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SentEvent> events_;
  std::vector<std::uint64_t> orders_;
};
