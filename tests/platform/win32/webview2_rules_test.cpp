#include <gtest/gtest.h>

#include "platform/win32/webview2/bridge_answer.h"
#include "platform/win32/webview2/function_call.h"
#include "platform/win32/webview2/page_response.h"
#include "platform/win32/webview2/start_failure.h"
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
}

TEST(PageResponse, EveryStatusHasAReasonPhrase) {
  const std::pair<int, std::string_view> cases[] = {
      {200, "OK"},
      {206, "Partial Content"},
      {404, "Not Found"},
      {416, "Range Not Satisfiable"},
      {500, "Internal Server Error"},
      {299, "OK"},
      {418, "Client Error"},
      {599, "Server Error"},
  };
  for (const auto& [status, phrase] : cases) {
    EXPECT_EQ(platform::reason_phrase(status), phrase) << status;
  }
  for (int status = 100; status < 600; ++status) {
    EXPECT_FALSE(platform::reason_phrase(status).empty()) << status;
  }
}

TEST(StartFailure, TellsTheStepTheReasonAndTheCode) {
  EXPECT_EQ(
      platform::start_failure_message("creating the web view", "Access is denied.", 0x80070005),
      "Talvo Pomodoro could not show its timer: creating the web view failed.\n\n"
      "Access is denied. (0x80070005)");
  EXPECT_EQ(platform::start_failure_message("adding the start-up script", "", 0x80004005),
            "Talvo Pomodoro could not show its timer: adding the start-up script failed.\n\n"
            "(0x80004005)");
}

TEST(StartFailure, AControllerIsTriedAgainUnlessTheEnvironmentCannotMakeOne) {
  EXPECT_TRUE(platform::controller_worth_retrying(0x80070005));   // access denied
  EXPECT_TRUE(platform::controller_worth_retrying(0x80004005));   // unspecified
  EXPECT_FALSE(platform::controller_worth_retrying(0x8007139F));  // ERROR_INVALID_STATE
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

// The message is a string literal of the script, whatever it holds.
TEST(FunctionCall, TheMessageIsTheFunctionsStringArgument) {
  const std::pair<std::string, std::string> cases[] = {
      {R"([{"event":"tick"},[1]])", R"("[{\"event\":\"tick\"},[1]]")"},
      {"a\nb \\ </script>", R"("a\nb \\ </script>")"},
      {"\xe2\x80\xa8", "\"\xe2\x80\xa8\""},  // a line separator ends no script string
      {"\xff", "\"\xef\xbf\xbd\""},          // not UTF-8: the replacement character
  };
  for (const auto& [message, literal] : cases) {
    EXPECT_EQ(platform::function_call_script("run(message);", message),
              "((message) => {run(message);})(" + literal + ");");
  }
}

}  // namespace
