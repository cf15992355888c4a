#include "hang_watch.h"

#include <algorithm>

namespace platform {

bool page_watched(PageSight sight, bool run_under_way) {
  return sight == PageSight::shown || run_under_way;
}

HangWatch::Ticket HangWatch::sent(Clock::time_point now) {
  const Ticket ticket{page_, next_serial_++};
  unanswered_.push_back({ticket.serial, now});
  last_sent_ = now;
  return ticket;
}

void HangWatch::answered(Ticket ticket) {
  if (ticket.page != page_) return;
  // The page runs its scripts in order: an answer vouches for those before it.
  bool answered_any = false;
  while (!unanswered_.empty() && unanswered_.front().serial <= ticket.serial) {
    unanswered_.pop_front();
    answered_any = true;
  }
  if (answered_any) checks_unanswered_ = 0;
  if (unanswered_.empty()) held_ = false;
}

HangWatch::Verdict HangWatch::check(Clock::time_point now, bool watching) {
  const bool late = last_check_ && now - *last_check_ > kLateCheck;
  const bool timely = last_check_ && !late;
  last_check_ = now;
  if (!unanswered_.empty()) {
    if (late) held_ = true;
    if (timely && held_) {
      // The loop has turned since the hold: answers that waited are read.
      held_ = false;
      silence_from_ = now;
    }
    checks_unanswered_ = timely ? checks_unanswered_ + 1 : 0;
    const Clock::time_point silent_since =
        silence_from_ ? std::max(unanswered_.front().at, *silence_from_) : unanswered_.front().at;
    const bool overdue = now - silent_since >= kLimit;
    return overdue && checks_unanswered_ >= 2 ? Verdict::hung : Verdict::wait;
  }
  checks_unanswered_ = 0;
  held_ = false;
  const bool quiet = !last_sent_ || now - *last_sent_ >= kQuiet;
  return watching && quiet ? Verdict::send_own : Verdict::wait;
}

void HangWatch::new_page() {
  ++page_;
  next_serial_ = 0;
  unanswered_.clear();
  last_sent_.reset();
  checks_unanswered_ = 0;
  held_ = false;
  silence_from_.reset();
}

}  // namespace platform
