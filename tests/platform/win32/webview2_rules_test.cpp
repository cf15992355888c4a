#include <gtest/gtest.h>

#include "platform/win32/webview2/bridge_answer.h"
#include "platform/win32/webview2/page_response.h"
#include "platform/win32/webview2/web_view_options.h"

namespace {

TEST(WebViewFeatures, ToolsOnlyInDebugBuildsThatAskForThem) {
  struct Case {
    std::optional<bool> devtools;
    bool debug_build;
    bool tools;
  };
  const Case cases[] = {
      {true, true, true}, {true, false, false}, {false, true, false}, {std::nullopt, true, false}};
  for (const Case& c : cases) {
    WindowSettings settings;
    settings.devtools = c.devtools;
    const auto features = platform::web_view_features(settings, c.debug_build);
    EXPECT_EQ(features.dev_tools, c.tools);
    EXPECT_EQ(features.default_context_menus, c.tools);
    EXPECT_EQ(features.browser_accelerator_keys, c.tools);
    EXPECT_FALSE(features.status_bar);
    EXPECT_FALSE(features.host_objects);
    EXPECT_FALSE(features.zoom_control);
  }
  WindowSettings zooming;
  zooming.zoom_hotkeys_enabled = true;
  EXPECT_TRUE(platform::web_view_features(zooming, false).zoom_control);
}

TEST(UserDataFolder, IsTheAppIdsFolderInLocalAppData) {
  EXPECT_EQ(platform::user_data_folder(L"C:\\Users\\a\\AppData\\Local", "com.aster.talvo-pomodoro"),
            L"C:\\Users\\a\\AppData\\Local\\com.aster.talvo-pomodoro");
  EXPECT_EQ(platform::user_data_folder(L"D:\\", "id"), L"D:\\id");
}

TEST(PageResponse, HeaderLinesAndReasons) {
  AssetResponse response;
  response.headers = {{"Content-Type", "text/css"}, {"Access-Control-Allow-Origin", "http://o"}};
  EXPECT_EQ(platform::header_lines(response),
            "Content-Type: text/css\r\nAccess-Control-Allow-Origin: http://o");
  EXPECT_EQ(platform::header_lines(AssetResponse{}), "");
  EXPECT_EQ(platform::reason_phrase(200), "OK");
  EXPECT_EQ(platform::reason_phrase(500), "Internal Server Error");
}

TEST(BridgeAnswer, FindsTheAnswerCallback) {
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
      {R"({"cmd":"x","answer":7})", 7},
      {R"({"answer":4294967295})", 4294967295u},
      {R"({"answer":4294967296})", std::nullopt},
      {R"({"answer":-1})", std::nullopt},
      {R"({"answer":"7"})", std::nullopt},
      {R"({"answer":1.5})", std::nullopt},
      {R"({"cmd":"x"})", std::nullopt},
      {R"([7])", std::nullopt},
      {R"(not json)", std::nullopt},
  };
  for (const auto& [message, id] : cases) {
    EXPECT_EQ(platform::answer_callback_id(message), id) << message;
  }
}

TEST(BridgeAnswer, ScriptRunsTheCallbackWithTheAnswerOrNothing) {
  EXPECT_EQ(platform::answer_script(7, R"({"ok":true,"value":null})"),
            R"(window.__BRIDGE_INTERNALS__.runCallback(7, {"ok":true,"value":null});)");
  EXPECT_EQ(platform::answer_script(7, std::nullopt),
            "window.__BRIDGE_INTERNALS__.runCallback(7);");
}

}  // namespace
