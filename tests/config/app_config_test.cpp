#include <gtest/gtest.h>

#include "built_config.h"

namespace {

const AppConfig& config() { return built_config(); }

TEST(AppConfig, HasOneFixedSizeMainWindow) {
  ASSERT_EQ(config().windows.size(), 1u);
  const WindowSettings& window = config().windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Talvo Pomodoro");
  EXPECT_EQ(window.width, 700);
  EXPECT_EQ(window.height, 700);
  EXPECT_EQ(window.min_width, 700);
  EXPECT_EQ(window.min_height, 700);
  EXPECT_EQ(window.max_width, 700);
  EXPECT_EQ(window.max_height, 700);
  EXPECT_FALSE(window.resizable);
  EXPECT_FALSE(window.maximizable);
  EXPECT_TRUE(window.minimizable);
  EXPECT_TRUE(window.closable);
  EXPECT_FALSE(window.center);
  EXPECT_FALSE(window.x.has_value() || window.y.has_value());
  EXPECT_FALSE(window.use_https_scheme);
  EXPECT_EQ(window.devtools, true);
}

TEST(AppConfig, ParsesTheVersionAndTheDevelopmentServer) {
  EXPECT_EQ(config().identity.version, (SemanticVersion{0, 1, 0, "", ""}));
  EXPECT_EQ(config().build.dev_server, (HttpAddress{"http", "localhost", 1420, "/"}));
  EXPECT_EQ(config().build.page_output_dir, "../dist");
}

TEST(AppConfig, ServesThePageWithoutASecurityPolicyOrExtraHeaders) {
  const SecuritySettings& security = config().security;
  EXPECT_FALSE(security.content_security_policy.has_value());
  EXPECT_FALSE(security.dev_content_security_policy.has_value());
  EXPECT_TRUE(security.extra_response_headers.empty());
  EXPECT_FALSE(security.local_file_protocol);
  EXPECT_TRUE(security.capabilities.empty());
}

// The window icon comes from the 16-pixel image of icon.ico; rows from the
// top, so the green stalk is above the red fruit.
TEST(AppConfig, DefaultWindowIconIsTheTomatoRowsFromTheTop) {
  ASSERT_TRUE(config().default_window_icon.has_value());
  const RgbaImage& icon = *config().default_window_icon;
  ASSERT_EQ(icon.width, 16u);
  ASSERT_EQ(icon.height, 16u);
  ASSERT_EQ(icon.rgba.size(), 1024u);

  auto pixel = [&](int x, int y) { return &icon.rgba[(y * 16 + x) * 4]; };
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) {
    EXPECT_EQ(pixel(x, y)[3], 0) << "corner " << x << "," << y << " should be transparent";
  }
  const std::uint8_t* middle = pixel(8, 10);
  EXPECT_EQ(middle[3], 255);
  EXPECT_GT(middle[0], 2 * middle[1]) << "the fruit is red";

  bool green_near_top = false;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::uint8_t* p = pixel(x, y);
      green_near_top |= p[3] > 128 && p[1] > p[0] && p[1] > p[2];
    }
  }
  EXPECT_TRUE(green_near_top) << "the stalk is at the top";
}

}  // namespace
