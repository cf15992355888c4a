#include "sleeper.h"

#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

void sleep_for_real(std::chrono::milliseconds duration) {
#ifdef __linux__
  // The default 50 us timer slack would be added to every second of a run,
  // since nothing makes up for late wake-ups; one wake a second costs nothing
  // extra when it is punctual.
  thread_local const bool punctual = prctl(PR_SET_TIMERSLACK, 1UL) == 0;
  (void)punctual;
#endif
  std::this_thread::sleep_for(duration);
}
