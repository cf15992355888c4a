#include "platform/gtk/tray/sni_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ItemPixmap, MovesAlphaToTheFrontOfEachPixel) {
  const RgbaImage image{2, 1, {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xdd}};
  EXPECT_EQ(platform::argb32_network_order(image),
            (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xdd, 0xaa, 0xbb, 0xcc}));
}

TEST(MenuLabel, DoublesUnderscoresSoNoneBecomesAMnemonic) {
  EXPECT_EQ(platform::menu_label("Show TalvoPomodoro"), "Show TalvoPomodoro");
  EXPECT_EQ(platform::menu_label("_a__b_"), "__a____b__");
}

}  // namespace
