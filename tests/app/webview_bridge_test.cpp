#include "app/webview_bridge.h"

#include <gtest/gtest.h>

#include <regex>

#include "built_config.h"
#include "fake_app.h"

// The program's backends run this on their event loop; here it runs at once.
void platform::run_on_main_thread(std::function<void()> task) { task(); }

namespace {

class DocumentGoneTest : public testing::Test {
 protected:
  void SetUp() override {
    app.config_ = built_config();
    ASSERT_TRUE(attach_bridge()(app, view));

    std::smatch key;
    ASSERT_EQ(view.start_scripts.size(), 1u);
    ASSERT_TRUE(std::regex_search(view.start_scripts[0], key,
                                  std::regex("const invokeKey = '([0-9a-f]{64})';")));
    invoke_key = key[1];
    ASSERT_TRUE(view.document_gone);
  }

  void post(const std::string& cmd, const std::string& payload) {
    const nlohmann::json message = {{"cmd", cmd},        {"callback", 1}, {"error", 2},
                                    {"key", invoke_key}, {"headers", {}}, {"payload", payload}};
    view.handler(message.dump(), [](std::string) {});
  }

  FakeApp app;
  FakeWebView& view = app.add_window("main").web_view();
  std::string invoke_key;
};

// A run outlives the page that started it: nothing stops it when the page
// goes, and its events reach the page that listens next, by that page's ids.
TEST_F(DocumentGoneTest, TheRunGoesOnAndItsEventsReachTheNewDocument) {
  post("plugin:event|listen", R"({"event":"tick","target":{"kind":"Any"},"handler":3})");
  post("start_pomodoro", "{}");
  ASSERT_EQ(app.commands, std::vector<std::string>{"start_pomodoro"});
  const std::shared_ptr<EventEmitter> run_events = app.command_events;
  EXPECT_TRUE(run_events->emit("tick", 5));
  EXPECT_EQ(view.messages, std::vector<std::string>{R"([{"event":"tick","payload":5},[1]])"});

  view.document_gone();
  EXPECT_EQ(app.commands, std::vector<std::string>{"start_pomodoro"});
  // Between the documents, nobody listens.
  view.messages.clear();
  EXPECT_TRUE(run_events->emit("tick", 4));
  EXPECT_TRUE(view.messages.empty());

  // The new document asks how the run stands, and hears it on under its own id.
  post("pomodoro_state", "{}");
  post("plugin:event|listen", R"({"event":"tick","target":{"kind":"Any"},"handler":4})");
  EXPECT_EQ(app.commands, (std::vector<std::string>{"start_pomodoro", "pomodoro_state"}));
  EXPECT_TRUE(run_events->emit("tick", 3));
  EXPECT_EQ(view.messages, std::vector<std::string>{R"([{"event":"tick","payload":3},[2]])"});
  // Its Stop reaches the same command entry point, with the same events.
  post("stop_pomodoro", "{}");
  EXPECT_EQ(app.command_events, run_events);
}

}  // namespace
