#include "platform/window_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using platform::fit_client_area;

struct FitCase {
  const char* name;
  int client, frame_width, frame_height, work_width, work_height;
  int fitted;
};

TEST(WindowFit, ShrinksASquareClientToTheWorkAreaWithItsFrame) {
  const FitCase cases[] = {
      {"700 at 100 % on a 1080p monitor", 700, 16, 39, 1920, 1040, 700},
      {"frame reaching the work area's edge exactly", 700, 16, 39, 716, 739, 700},
      // 150 % on a 1080p laptop: the taskbar leaves 1008 rows.
      {"700 at 150 % on a 1080p monitor", 1050, 22, 45, 1920, 1008, 963},
      {"700 at 150 % on 1366 x 768", 1050, 22, 45, 1366, 728, 683},
      {"a Linux screen of 1280 x 720 with a title bar", 700, 2, 30, 1280, 690, 660},
      {"a portrait monitor, narrower than tall", 1050, 22, 45, 800, 1240, 778},
  };
  for (const FitCase& c : cases) {
    const auto fit = fit_client_area(c.client, c.client, c.frame_width, c.frame_height,
                                     c.work_width, c.work_height);
    EXPECT_EQ(fit.width, c.fitted) << c.name;
    EXPECT_EQ(fit.height, c.fitted) << c.name;
    EXPECT_LE(fit.width + c.frame_width, c.work_width) << c.name;
    EXPECT_LE(fit.height + c.frame_height, c.work_height) << c.name;
    EXPECT_DOUBLE_EQ(fit.zoom, static_cast<double>(c.fitted) / c.client) << c.name;
  }
}

TEST(WindowFit, AWorkAreaSmallerThanTheFrameLeavesOnePixel) {
  const auto fit = fit_client_area(700, 700, 16, 39, 10, 10);
  EXPECT_EQ(fit.width, 1);
  EXPECT_EQ(fit.height, 1);
  EXPECT_GT(fit.zoom, 0.0);
}

TEST(WindowFit, PlacedUntilFramedThenOnlyResized) {
  using platform::FitBasis;
  using platform::FitStep;
  const int left = 0, right = 0;  // two monitors told apart by address
  const FitBasis framed{&left, {0, 0, 1280, 1024}, 1, 2, 30};
  const auto with = [&](auto change) {
    FitBasis basis = framed;
    change(basis);
    return basis;
  };
  const FitBasis unframed = with([](FitBasis& b) { b.frame_width = b.frame_height = 0; });
  const struct {
    const char* name;
    bool fitted_before;
    FitBasis fitted, now;
    bool placed;
    FitStep step;
  } cases[] = {
      {"first shown", false, {}, framed, false, FitStep::place},
      {"framed after it was first shown", true, unframed, framed, false, FitStep::place},
      {"moved on its monitor", true, framed, framed, true, FitStep::none},
      {"moved onto another monitor", true, framed, with([&](FitBasis& b) { b.monitor = &right; }),
       true, FitStep::resize},
      {"its monitor's work area changed", true, framed,
       with([](FitBasis& b) { b.work.height = 700; }), true, FitStep::resize},
      {"its monitor's scale changed", true, framed, with([](FitBasis& b) { b.scale = 2; }), true,
       FitStep::resize},
      {"a taller title bar after it was placed", true, framed,
       with([](FitBasis& b) { b.frame_height = 38; }), true, FitStep::resize},
      {"its frame gone while the window manager restarts", true, framed, unframed, true,
       FitStep::resize},
      {"framed again by the restarted window manager", true, unframed, framed, true,
       FitStep::resize},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::fit_step(c.fitted_before ? &c.fitted : nullptr, c.now, c.placed), c.step)
        << c.name;
  }
}

// A large monitor and, to its right, a smaller one whose top edges line up.
const int large = 0, small = 0;
const platform::MonitorArea two_monitors[] = {{&large, {0, 0, 1920, 1080}},
                                              {&small, {1920, 0, 1280, 720}}};

TEST(WindowFit, TheMonitorUnderTheFramesCentreUnlessTheWindowHasNotMovedSinceItsFit) {
  using platform::FitPlace;
  using platform::ScreenArea;
  const int gone = 0;
  const struct {
    const char* name;
    ScreenArea frame;
    std::optional<FitPlace> last;
    const void* monitor;
  } cases[] = {
      {"on the large monitor", {100, 100, 702, 730}, {}, &large},
      {"on the small monitor", {2000, 0, 702, 730}, {}, &small},
      {"across the border, its centre on the large one", {1500, 100, 702, 730}, {}, &large},
      {"its centre on the border", {1569, 100, 702, 730}, {}, &small},
      {"its centre below the small monitor, nearer to it", {2000, 600, 702, 730}, {}, &small},
      {"its centre off the screen to the left", {-700, 100, 702, 730}, {}, &large},
      {"not moved since it was fitted for the small one",
       {1569, 100, 692, 720},
       FitPlace{&small, 1569, 100},
       &small},
      {"moved since then", {1400, 100, 692, 720}, FitPlace{&small, 1569, 100}, &large},
      {"not moved, but the monitor of its fit is gone",
       {1500, 100, 702, 730},
       FitPlace{&gone, 1500, 100},
       &large},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::fit_monitor(two_monitors, c.frame, c.last ? &*c.last : nullptr), c.monitor)
        << c.name;
  }
}

// The window dropped at each place across the border is fitted as the backend
// does on every change of its frame: it settles at once, never to be resized
// for the other monitor by its own fit.
TEST(WindowFit, AWindowDroppedOnTheBorderIsFittedOnce) {
  constexpr int client = 700, frame_width = 2, frame_height = 30;
  for (int drop_x = 1400; drop_x <= 1700; ++drop_x) {
    platform::ScreenArea frame{drop_x, 100, client + frame_width, client + frame_height};
    std::optional<platform::FitPlace> last;
    std::vector<int> sizes;
    for (int change = 0; change < 4; ++change) {
      const void* monitor = platform::fit_monitor(two_monitors, frame, last ? &*last : nullptr);
      const auto& work = (monitor == &large ? two_monitors[0] : two_monitors[1]).geometry;
      const auto fit = platform::fit_client_area(client, client, frame_width, frame_height,
                                                 work.width, work.height);
      frame.width = fit.width + frame_width;
      frame.height = fit.height + frame_height;
      last = platform::FitPlace{monitor, frame.x, frame.y};
      sizes.push_back(fit.width);
    }
    EXPECT_EQ(std::ranges::count(sizes, sizes.front()), 4) << "dropped at x " << drop_x;
  }
}

}  // namespace
