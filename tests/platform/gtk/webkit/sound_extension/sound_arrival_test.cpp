#include "platform/gtk/webkit/sound_extension/sound_arrival.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace platform {
namespace {

using std::chrono::milliseconds;

const SoundStore* a_store() {
  static const SoundStore* made = [] {
    const int fd = memfd_create("sounds", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, "x", 1), 1);
    auto store = map_stored_files(fd, 1, {});
    close(fd);
    return new SoundStore(std::move(*store));
  }();
  return made;
}

bool never() { return false; }

TEST(SoundArrival, AWaitEndsWhenTheSoundsArriveOrFail) {
  struct Case {
    const char* name;
    bool arrives;
    const char* error;
  };
  for (const Case& c : {Case{"in", true, ""}, Case{"failed", false, "no file for you"}}) {
    SCOPED_TRACE(c.name);
    SoundArrival arrival;
    EXPECT_EQ(arrival.store(), nullptr);
    std::thread program([&] {
      std::this_thread::sleep_for(milliseconds(50));
      if (c.arrives) {
        arrival.arrive(a_store());
      } else {
        arrival.fail(c.error);
      }
    });
    const auto waited = arrival.wait(milliseconds(10'000), never);
    program.join();
    if (c.arrives) {
      ASSERT_TRUE(waited) << waited.error();
      EXPECT_EQ(*waited, a_store());
      EXPECT_EQ(arrival.store(), a_store());
      // Once in, no wait at all.
      EXPECT_EQ(*arrival.wait(milliseconds(0), never), a_store());
    } else {
      ASSERT_FALSE(waited);
      EXPECT_EQ(waited.error(), c.error);
      EXPECT_EQ(arrival.store(), nullptr);
    }
  }
}

TEST(SoundArrival, AWaitEndsAtItsLimitOrWhenCutShort) {
  SoundArrival arrival;
  const auto timed_out = arrival.wait(milliseconds(50), never);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error(), "the program's answer did not come within 50 ms");
  EXPECT_EQ(arrival.wait(milliseconds(1000), never).error(),
            "the program's answer did not come within 1 s");

  std::atomic<bool> stop = false;
  std::thread player([&] {
    std::this_thread::sleep_for(milliseconds(50));
    stop = true;
  });
  const auto asked = std::chrono::steady_clock::now();
  const auto cut = arrival.wait(milliseconds(10'000), [&] { return stop.load(); });
  player.join();
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, milliseconds(5'000));
}

}  // namespace
}  // namespace platform
