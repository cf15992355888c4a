#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

// What the timer needs of the shell: a way to send one event, by name and
// with a JSON payload, to every listener of that name in the page. The shell
// implements it; tests record what a run sends.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Reports whether the event was handed over; the timer ignores the result.
  // Must not block, least of all on the main thread: the worker holds the
  // run hand-over lock through each send, and a start waits for that lock.
  virtual bool emit(std::string_view name, const nlohmann::json& payload) = 0;
};
