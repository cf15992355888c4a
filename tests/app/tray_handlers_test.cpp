#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tray.h"
#include "fake_app.h"
#include "support/fatal.h"

namespace {

using platform::ButtonState;
using platform::PointerButton;
using platform::TrayIconEvent;
using Kind = platform::TrayIconEvent::Kind;

const std::vector<std::string> kShownAndFocused{"show", "focus"};

RgbaImage tomato() {
  RgbaImage image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4)};
  for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(i);
  return image;
}

class TrayTest : public ::testing::Test {
 protected:
  TrayTest() : window(app.add_window("main")) { app.config_.default_window_icon = tomato(); }

  void on_menu(std::string_view id) {
    on_tray_menu_event(app, id, [this](int code) { ended_with.push_back(code); });
  }

  FakeApp app;
  FakeWindow& window;
  FakeTray tray;
  std::vector<int> ended_with;
};

TEST_F(TrayTest, SetupRegistersOneIconWithTheTwoItemsTooltipAndACopyOfTheWindowIcon) {
  ASSERT_TRUE(setup_tray(app, tray));

  ASSERT_EQ(tray.icons.size(), 1u);
  const platform::TrayIconSpec& icon = tray.icons[0];
  ASSERT_EQ(icon.menu.items.size(), 2u);
  EXPECT_EQ(icon.menu.items[0].id, "show");
  EXPECT_EQ(icon.menu.items[0].text, "Show TalvoPomodoro");
  EXPECT_TRUE(icon.menu.items[0].enabled);
  EXPECT_EQ(icon.menu.items[1].id, "quit");
  EXPECT_EQ(icon.menu.items[1].text, "Quit TalvoPomodoro");
  EXPECT_TRUE(icon.menu.items[1].enabled);

  EXPECT_EQ(icon.tooltip, "Talvo Pomodoro \xF0\x9F\x8D\x85");
  EXPECT_EQ(icon.tooltip.size(), 19u);

  EXPECT_EQ(icon.image.width, 16u);
  EXPECT_EQ(icon.image.height, 16u);
  EXPECT_EQ(icon.image.rgba, app.config().default_window_icon->rgba);
  EXPECT_TRUE(window.calls.empty()) << "setting up must not touch the window";
}

TEST_F(TrayTest, SetupPassesOnTheTrayServicesError) {
  tray.refuse = "no tray today";
  auto result = setup_tray(app, tray);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no tray today");
}

TEST_F(TrayTest, SetupWithoutAWindowIconIsFatal) {
  app.config_.default_window_icon.reset();
  EXPECT_EXIT((void)setup_tray(app, tray), ::testing::ExitedWithCode(kFatalExitCode),
              "no default window icon");
}

TEST_F(TrayTest, IconEventsReachTheAppThroughTheRegisteredHandler) {
  ASSERT_TRUE(setup_tray(app, tray));
  tray.icons[0].on_event({.kind = Kind::click, .button = PointerButton::left});
  EXPECT_EQ(window.calls, kShownAndFocused);
}

struct IconEventCase {
  const char* name;
  TrayIconEvent event;
  bool shows;
};

class IconEventTest : public TrayTest, public ::testing::WithParamInterface<IconEventCase> {};

TEST_P(IconEventTest, OnlyALeftClickShowsAndFocusesTheWindow) {
  on_tray_icon_event(app, GetParam().event);
  EXPECT_EQ(window.calls, GetParam().shows ? kShownAndFocused : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Events, IconEventTest,
    ::testing::Values(
        IconEventCase{"LeftDown", {Kind::click, PointerButton::left, ButtonState::down}, true},
        IconEventCase{"LeftUp", {Kind::click, PointerButton::left, ButtonState::up}, true},
        IconEventCase{"RightDown", {Kind::click, PointerButton::right, ButtonState::down}, false},
        IconEventCase{"RightUp", {Kind::click, PointerButton::right, ButtonState::up}, false},
        IconEventCase{"MiddleDown", {Kind::click, PointerButton::middle, ButtonState::down}, false},
        IconEventCase{"LeftDouble", {Kind::double_click, PointerButton::left}, false},
        IconEventCase{"RightDouble", {Kind::double_click, PointerButton::right}, false},
        IconEventCase{"Entered", {Kind::pointer_entered}, false},
        IconEventCase{"Moved", {Kind::pointer_moved}, false},
        IconEventCase{"Left", {Kind::pointer_left}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MenuCase {
  const char* name;
  std::string_view id;
  std::vector<std::string> window_calls;
  std::vector<int> exit_requests;
};

class MenuEventTest : public TrayTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuEventTest, ActsOnExactlyTheTwoIds) {
  on_menu(GetParam().id);
  EXPECT_EQ(window.calls, GetParam().window_calls);
  EXPECT_EQ(app.exit_requests, GetParam().exit_requests);
  EXPECT_TRUE(ended_with.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ids, MenuEventTest,
    ::testing::Values(MenuCase{"Show", "show", {"show", "focus"}, {}},
                      MenuCase{"Quit", "quit", {}, {0}}, MenuCase{"CapitalShow", "Show", {}, {}},
                      MenuCase{"UpperQuit", "QUIT", {}, {}},
                      MenuCase{"TrailingBlank", "show ", {}, {}}, MenuCase{"Prefix", "qui", {}, {}},
                      MenuCase{"Empty", "", {}, {}}, MenuCase{"Other", "settings", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayTest, QuitEndsTheProcessWithZeroWhenTheLoopCannotTakeTheRequest) {
  app.loop_running = false;
  on_menu("quit");
  EXPECT_EQ(app.exit_requests, std::vector<int>{0});
  EXPECT_EQ(ended_with, std::vector<int>{0});
}

TEST_F(TrayTest, ShowingFindsOnlyTheMainWindow) {
  app.windows.clear();
  FakeWindow& other = app.add_window("settings");
  show_main_window(app);
  on_menu("show");
  on_tray_icon_event(app, {.kind = Kind::click, .button = PointerButton::left});
  EXPECT_TRUE(other.calls.empty());
}

TEST_F(TrayTest, FocusIsAskedEvenWhenShowingFails) {
  window.fail = true;
  show_main_window(app);
  EXPECT_EQ(window.calls, kShownAndFocused);
}

}  // namespace
