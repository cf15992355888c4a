#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "command_args.h"
#include "event_emitter.h"
#include "sleeper.h"

// The answer to a command call: a reply value, or a refusal (always a string).
struct CommandOutcome {
  bool refused = false;
  nlohmann::json value;

  static CommandOutcome reply(nlohmann::json v) { return {false, std::move(v)}; }
  static CommandOutcome refusal(std::string text) { return {true, std::move(text)}; }
};

// What a start hands to the timer worker it creates.
struct TimerHost {
  std::shared_ptr<EventEmitter> shell;
  Sleeper sleep = sleep_for_real;
};

// The command entry point: runs the command whose name matches byte for byte,
// or returns nothing when none of the four answers to the name.
std::optional<CommandOutcome> handle_command(std::string_view name, const CallArgs& args,
                                             const TimerHost& host);

CommandOutcome start_pomodoro(const StartArgs& args, const TimerHost& host);
CommandOutcome pause_pomodoro();
CommandOutcome resume_pomodoro();
CommandOutcome stop_pomodoro();
// How the run stands: {"running":false} when none is under way, otherwise
// {"running":true,"paused","workSeconds","breakSeconds","sessions","session",
// "phase","remaining","order","sessionOrder","phaseOrder","remainingOrder"}.
// "session", "phase" and "remaining" are null until the worker has sent one;
// each "...Order" is the order of the event that carried the value (null with
// it), and "order" that of the last event sent before this answer, so that a
// page can tell which of the answer and the events it heard is newer.
// A run that has sent its "finished" phase is no longer under way.
CommandOutcome pomodoro_state();

// Whether a run is under way, as `pomodoro_state` tells it.
bool run_under_way();
