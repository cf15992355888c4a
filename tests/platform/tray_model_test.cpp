#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/tray_service.h"

namespace {

using platform::make_menu;
using platform::make_menu_item;
using platform::MenuItem;

TEST(MenuItem, NeedsAnIdAndAText) {
  auto item = make_menu_item("show", "Show it", false);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->id, "show");
  EXPECT_EQ(item->text, "Show it");
  EXPECT_FALSE(item->enabled);

  auto no_id = make_menu_item("", "Show it", true);
  ASSERT_FALSE(no_id);
  EXPECT_EQ(no_id.error(), "a menu item needs an id");
  auto no_text = make_menu_item("show", "", true);
  ASSERT_FALSE(no_text);
  EXPECT_EQ(no_text.error(), "menu item 'show' needs a text");
}

TEST(Menu, KeepsItemsInOrderAndRefusesEmptyOrRepeatedIds) {
  auto menu = make_menu({{"b", "B"}, {"a", "A"}});
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->items.size(), 2u);
  EXPECT_EQ(menu->items[0].id, "b");
  EXPECT_EQ(menu->items[1].id, "a");

  EXPECT_FALSE(make_menu({}));
  auto repeated = make_menu({{"a", "A"}, {"b", "B"}, {"a", "Again"}});
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error(), "two menu items have the id 'a'");
}

struct ImageCase {
  const char* name;
  RgbaImage image;
  bool fits;
};

class IconImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(IconImageTest, NeedsFourBytesForEachPixel) {
  EXPECT_EQ(bool(platform::check_icon_image(GetParam().image)), GetParam().fits);
}

INSTANTIATE_TEST_SUITE_P(
    Images, IconImageTest,
    ::testing::Values(ImageCase{"Square", {16, 16, std::vector<std::uint8_t>(1024)}, true},
                      ImageCase{"Wide", {3, 1, std::vector<std::uint8_t>(12)}, true},
                      ImageCase{"ShortByOneByte", {16, 16, std::vector<std::uint8_t>(1023)}, false},
                      ImageCase{
                          "ThreeBytesAPixel", {16, 16, std::vector<std::uint8_t>(768)}, false},
                      ImageCase{"NoWidth", {0, 16, {}}, false},
                      ImageCase{"NoPixels", {0, 0, {}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayIconId, IsTheProcessIdAndARisingCounter) {
  const std::string prefix = std::to_string(getpid()) + "-";
  const std::string first = platform::next_tray_icon_id();
  const std::string second = platform::next_tray_icon_id();
  ASSERT_TRUE(first.starts_with(prefix)) << first;
  ASSERT_TRUE(second.starts_with(prefix)) << second;
  EXPECT_EQ(std::stoul(second.substr(prefix.size())), std::stoul(first.substr(prefix.size())) + 1);
}

}  // namespace
