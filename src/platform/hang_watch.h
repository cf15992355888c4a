#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace platform {

// Where the page is for its user.
enum class PageSight { shown, minimized, hidden };

// Whether a hang of the page is looked for: while the page is on the screen
// or a run is under way. A minimized window's page idles as a hidden one's
// does; a hang there is found once it is shown again or a run starts.
bool page_watched(PageSight sight, bool run_under_way);

// Tells from the scripts handed to a page, and their answers, whether the
// process that runs the page hangs. A slow page is not a hung one: a loaded or
// swapping machine, or one waking from sleep, holds a page for seconds.
class HangWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Unanswered this long, and seen so at two checks or more, a page is hung.
  static constexpr Clock::duration kLimit = std::chrono::seconds(12);
  // Where no script went to the page for this long, the watch sends its own.
  static constexpr Clock::duration kQuiet = std::chrono::seconds(4);
  // A check this long after the one before finds the program itself held
  // up: answers may wait unread, so the page's silence is counted anew from
  // the first timely check after it.
  static constexpr Clock::duration kLateCheck = std::chrono::milliseconds(2500);

  // One script handed to one page; its answer brings it back.
  struct Ticket {
    std::uint64_t page;
    std::uint64_t serial;
  };

  enum class Verdict { wait, send_own, hung };

  Ticket sent(Clock::time_point now);
  // An answer, a value or an error alike, from the page's process. One for
  // a page since lost counts for nothing.
  void answered(Ticket ticket);
  // `watching`: whether a hang is looked for (`page_watched`); only then
  // does the watch send scripts of its own.
  Verdict check(Clock::time_point now, bool watching);
  // The page's process was lost; a new one starts with nothing owed.
  void new_page();
  // Whether scripts of this page are still unanswered.
  bool waiting() const { return !unanswered_.empty(); }

 private:
  struct Sent {
    std::uint64_t serial;
    Clock::time_point at;
  };

  std::uint64_t page_ = 0;
  std::uint64_t next_serial_ = 0;
  std::deque<Sent> unanswered_;  // oldest first
  std::optional<Clock::time_point> last_sent_;
  std::optional<Clock::time_point> last_check_;
  int checks_unanswered_ = 0;
  // A late check found scripts owed; the next timely one starts the silence.
  bool held_ = false;
  // Silence before this does not count: the program was held.
  std::optional<Clock::time_point> silence_from_;
};

}  // namespace platform
