#include "timer_state.h"

TimerState& timer_state() {
  static TimerState state;
  return state;
}
