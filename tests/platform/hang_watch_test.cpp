#include "platform/hang_watch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::HangWatch;
using platform::PageSight;
using Verdict = HangWatch::Verdict;

// One thing that happens to the watch, at a time in milliseconds.
struct Step {
  enum class Kind { send, answer, new_page, check } kind;
  int at_ms;
  int script = 0;                      // send and answer: which script
  Verdict expected = Verdict::wait;    // checks only: the verdict, where the page
  PageSight sight = PageSight::shown;  // is and whether a run is under way
  bool running = false;
};

Step send(int at_ms, int script) { return {Step::Kind::send, at_ms, script}; }
Step answer(int at_ms, int script) { return {Step::Kind::answer, at_ms, script}; }
Step new_page(int at_ms) { return {Step::Kind::new_page, at_ms}; }
Step check(int at_ms, Verdict expected = Verdict::wait) {
  return {Step::Kind::check, at_ms, 0, expected};
}
Step check_hidden(int at_ms, Verdict expected = Verdict::wait) {
  return {Step::Kind::check, at_ms, 0, expected, PageSight::hidden};
}
Step check_minimized(int at_ms, Verdict expected = Verdict::wait, bool running = false) {
  return {Step::Kind::check, at_ms, 0, expected, PageSight::minimized, running};
}

// A run's ticks, one a second, each answered `answer_after_ms` later (or
// never, when negative), with the watch's check once a second between them.
std::vector<Step> run(int from_s, int to_s, int answer_after_ms) {
  std::vector<Step> steps;
  for (int s = from_s; s < to_s; ++s) {
    steps.push_back(send(s * 1000, s));
    if (answer_after_ms >= 0) steps.push_back(answer(s * 1000 + answer_after_ms, s));
    steps.push_back(check(s * 1000 + 500));
  }
  return steps;
}

// The watch's checks, one a second from `from_ms` up to before `to_ms`.
std::vector<Step> checks(int from_ms, int to_ms) {
  std::vector<Step> steps;
  for (int at = from_ms; at < to_ms; at += 1000) steps.push_back(check(at));
  return steps;
}

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> steps;
  for (const auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

void play(const char* name, const std::vector<Step>& steps) {
  HangWatch watch;
  std::map<int, HangWatch::Ticket> tickets;
  const HangWatch::Clock::time_point start{};
  for (const Step& step : steps) {
    const auto now = start + std::chrono::milliseconds(step.at_ms);
    const std::string where = std::string(name) + " at " + std::to_string(step.at_ms) + " ms";
    switch (step.kind) {
      case Step::Kind::send:
        tickets[step.script] = watch.sent(now);
        break;
      case Step::Kind::answer:
        watch.answered(tickets.at(step.script));
        break;
      case Step::Kind::new_page:
        watch.new_page();
        break;
      case Step::Kind::check:
        EXPECT_EQ(watch.check(now, platform::page_watched(step.sight, step.running)), step.expected)
            << where;
        break;
    }
  }
}

TEST(HangWatch, TakesAPageAsHungOnlyAfterTwelveSecondsUnansweredAcrossTwoChecks) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a run answered at once", run(0, 30, 50)},
      {"a run answered seven seconds late each time", run(0, 30, 7000)},
      {"frozen for 8 s during a run, then let go",
       joined({run(0, 5, 50), run(5, 13, -1), {answer(13200, 12)}, run(13, 30, 50)})},
      {"frozen for good during a run",
       joined({run(0, 5, 50), run(5, 17, -1), {send(17000, 17), check(17500, Verdict::hung)}})},
      {"one script left unanswered, checked once a second",
       joined({{send(0, 0)},
               {check(1000), check(2000), check(3000), check(4000), check(5000), check(6000),
                check(7000), check(8000), check(9000), check(10000), check(11000), check(11999),
                check(12000, Verdict::hung)}})},
      // The program itself was held: the first check after it does not count,
      // and the answer that was waiting is read before a second one.
      {"checks held up with the answer waiting",
       {send(0, 0), check_hidden(1000), check_hidden(15000), answer(15100, 0), check_hidden(16000),
        check_hidden(17000), check_hidden(18000)}},
      // The page's silence counts from the first timely check after the hold:
      // a page that answers a few seconds later was alive all along.
      {"checks held up, the page answering two seconds later",
       {send(0, 0), check_hidden(1000), check_hidden(15000), check_hidden(16000),
        check_hidden(17000), answer(17500, 0), check_hidden(18000), check_hidden(19000)}},
      {"checks held up and the page hung",
       joined({{send(0, 0), check(1000)}, checks(15000, 28000), {check(28000, Verdict::hung)}})},
      {"held twice in a row", joined({{send(0, 0), check(1000), check(15000)},
                                      checks(30000, 43000),
                                      {check(43000, Verdict::hung)}})},
      {"a run's ticks after a hold, unanswered",
       joined({run(0, 3, 50),
               run(3, 4, -1),
               {check(20000), send(20000, 20)},
               run(21, 32, -1),
               {check(33000), check(33499), check(33500, Verdict::hung)}})},
      {"one check only, however late", {send(0, 0), check(20000), check(30000)}},
      {"hidden, a script owed",
       {send(0, 0), check_hidden(11000), check_hidden(12000), check_hidden(13000, Verdict::hung)}},
      // The page's process was ended: its late answers vouch for nothing new.
      {"a late answer of a lost page",
       {send(0, 0), new_page(3000), send(4000, 1), answer(5000, 0), check(6000), check(7000),
        check(8000), check(9000), check(10000), check(11000), check(12000), check(13000),
        check(14000), check(15000), check(15999), check(16000, Verdict::hung)}},
      {"what a lost page owed is forgotten",
       {send(0, 0), check(1000), check(2000), new_page(11000), check_hidden(12000),
        check_hidden(13000), check_hidden(14000), check_hidden(15000), check_hidden(16000)}},
      {"a later answer vouches for the scripts before it",
       {send(0, 0), send(1000, 1), answer(2000, 1), check_hidden(2500), check_hidden(13000),
        check_hidden(14000)}},
  };
  for (const Case& c : cases) play(c.name, c.steps);
}

TEST(HangWatch, SendsItsOwnScriptOnlyWhereNoneWentForAWhileAndTheWatchIsOn) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // A shown page with no run: a script of the watch's every four seconds.
      {"seen and idle",
       {check(0, Verdict::send_own), send(0, 0), answer(10, 0), check(1000), check(2000),
        check(3000), check(3999), check(4000, Verdict::send_own), send(4000, 1), check(5000),
        answer(5010, 1), check(6000)}},
      // The run's ticks answer for the page: nothing of the watch's own.
      {"a run's ticks", run(0, 20, 50)},
      {"hidden and idle",
       {check_hidden(0), check_hidden(1000), check_hidden(60000), check_hidden(3600000)}},
      // The toolkit keeps a minimized window mapped: it idles all the same.
      {"minimized and idle",
       {check(0, Verdict::send_own), send(0, 0), answer(10, 0), check_minimized(1000),
        check_minimized(5000), check_minimized(60000), check(61000, Verdict::send_own)}},
      {"minimized during a run, no tick for a while",
       {send(0, 0), answer(10, 0), check_minimized(1000, Verdict::wait, true),
        check_minimized(4000, Verdict::send_own, true)}},
      {"shown again after an hour hidden",
       {check(0, Verdict::send_own), send(0, 0), answer(10, 0), check_hidden(1000),
        check_hidden(3600000), check(3601000, Verdict::send_own)}},
      {"no script of its own while one is owed",
       {send(0, 0), check(5000), check(6000), check(7000)}},
  };
  for (const Case& c : cases) play(c.name, c.steps);
}

}  // namespace
