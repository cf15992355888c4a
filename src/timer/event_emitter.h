#pragma once

#include <cstdint>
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
  // run hand-over lock through each send, and the start and stop commands on
  // the main thread wait for that lock.
  virtual bool emit(std::string_view name, const nlohmann::json& payload) = 0;
  // The same, with the event's place among every event the timer has sent
  // (`order`, from 1, one more for each), so that a listener can tell a newer
  // event or state answer from an older one. A shell that has no use for it
  // sends the event as it is.
  virtual bool emit_in_order(std::string_view name, const nlohmann::json& payload,
                             std::uint64_t order) {
    (void)order;
    return emit(name, payload);
  }
};
