#include "sleeper.h"

#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#elif defined(_WIN32)
// The kernel's timers only: none of the system's window or drawing API.
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#define NOUSER
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 and later), which
// mingw-w64's headers lack.
constexpr DWORD kHighResolution = 0x2;

// A high-resolution waitable timer of the calling thread, closed with it; null
// where the system cannot make one.
class ThreadTimer {
 public:
  ThreadTimer()
      : handle_(CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS)) {}
  ~ThreadTimer() {
    if (handle_) CloseHandle(handle_);
  }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  // False when the wait could not be made.
  bool wait(std::chrono::milliseconds duration) const {
    if (!handle_) return false;
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(duration.count()) * 10'000;  // relative, in 100 ns
    return SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE) &&
           WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_;
};
#endif

}  // namespace

void sleep_for_real(std::chrono::milliseconds duration) {
#ifdef __linux__
  // The default 50 us timer slack would be added to every second of a run,
  // since nothing makes up for late wake-ups; one wake a second costs nothing
  // extra when it is punctual.
  thread_local const bool punctual = prctl(PR_SET_TIMERSLACK, 1UL) == 0;
  (void)punctual;
#elif defined(_WIN32)
  // A plain sleep wakes on the next tick of the 15.6 ms system clock, which
  // nothing makes up for over a phase; the high-resolution timer wakes on
  // time. Where it cannot be made, the plain sleep stands in.
  thread_local const ThreadTimer timer;
  if (timer.wait(duration)) return;
#endif
  std::this_thread::sleep_for(duration);
}
