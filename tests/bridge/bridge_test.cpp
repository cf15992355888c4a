#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "built_config.h"
#include "timer/timer_commands.h"
#include "timer/timer_state.h"

namespace {

using nlohmann::json;

// Records what the bridge hands to the web views.
class RecordingHost : public BridgeHost {
 public:
  bool evaluate_script(std::string_view label, std::string script) override {
    scripts.emplace_back(label, std::move(script));
    return true;
  }
  bool call_function(std::string_view label, std::string body, std::string message) override {
    calls.push_back({std::string(label), std::move(body), std::move(message)});
    return true;
  }
  void toggle_maximize(std::string_view label) override { toggled.emplace_back(label); }

  struct Call {
    std::string label, body, message;
  };
  std::vector<std::pair<std::string, std::string>> scripts;
  std::vector<Call> calls;
  std::vector<std::string> toggled;
};

const AppConfig& config() { return built_config(); }

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)stop_pomodoro(); }
  void TearDown() override { (void)stop_pomodoro(); }

  // Posts a call as the start-up script does; returns the answer, if any.
  std::optional<json> post(const std::string& cmd, const json& args = json::object(),
                           std::string_view label = "main", std::string key = "") {
    json message = {{"cmd", cmd},
                    {"callback", 1},
                    {"error", 2},
                    {"key", key.empty() ? secrets.invoke_key : key},
                    {"headers", json::object()},
                    {"payload", args.dump()}};
    return post_raw(message.dump(), label);
  }

  std::optional<json> post_raw(const std::string& message, std::string_view label = "main") {
    auto answer = bridge->handle_message(label, true, message);
    if (!answer) return std::nullopt;
    return json::parse(*answer);
  }

  static json refused(const std::string& text) { return {{"ok", false}, {"value", text}}; }
  static json replied(const json& value) { return {{"ok", true}, {"value", value}}; }

  std::uint32_t listen(const std::string& event, std::uint32_t handler = 7) {
    auto answer = post("plugin:event|listen",
                       {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}});
    return answer->at("value").get<std::uint32_t>();
  }

  RecordingHost host;
  BridgeSecrets secrets{"k3y", "__hidden"};
  std::shared_ptr<Bridge> bridge = std::make_shared<Bridge>(
      config(), host,
      [](std::string_view name, const CallArgs& args, const std::shared_ptr<EventEmitter>& events) {
        return handle_command(name, args, TimerHost{events});
      },
      secrets);
};

struct Routing {
  const char* name;
  const char* command;
  const char* args;
  const char* label;
  json answer;
};

void PrintTo(const Routing& c, std::ostream* os) { *os << c.name; }

class BridgeRoutingTest : public BridgeTest, public ::testing::WithParamInterface<Routing> {};

TEST_P(BridgeRoutingTest, AnswersOrRefuses) {
  const Routing& c = GetParam();
  EXPECT_EQ(post(c.command, json::parse(c.args), c.label), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BridgeRoutingTest,
    ::testing::Values(
        Routing{
            "ProgramCommand", "pause_pomodoro", "{}", "main", {{"ok", true}, {"value", nullptr}}},
        Routing{"ProgramRefusal",
                "start_pomodoro",
                R"({"workSeconds":1.5})",
                "main",
                {{"ok", false},
                 {"value",
                  "invalid args `workSeconds` for command `start_pomodoro`: invalid type: "
                  "floating point `1.5`, expected u64"}}},
        Routing{"UnknownProgramCommand",
                "start",
                "{}",
                "main",
                {{"ok", false}, {"value", "Command start not found"}}},
        Routing{"ProgramCommandsNeedNoGrant",
                "stop_pomodoro",
                "{}",
                "other",
                {{"ok", true}, {"value", nullptr}}},
        Routing{"StateCommand",
                "pomodoro_state",
                "{}",
                "main",
                {{"ok", true}, {"value", {{"running", false}}}}},
        Routing{"StateCommandIsForMainOnly",
                "pomodoro_state",
                "{}",
                "other",
                {{"ok", false}, {"value", "Command pomodoro_state not allowed by ACL"}}},
        Routing{
            "DragIsNotGranted",
            "plugin:window|start_dragging",
            "{}",
            "main",
            {{"ok", false}, {"value", "Command plugin:window|start_dragging not allowed by ACL"}}},
        Routing{"ResizeIsNotGranted",
                "plugin:window|set_size",
                "{}",
                "main",
                {{"ok", false}, {"value", "Command plugin:window|set_size not allowed by ACL"}}},
        Routing{"GrantedWithoutModule",
                "plugin:opener|open_url",
                R"({"url":"https://a.b"})",
                "main",
                {{"ok", false}, {"value", "Command open_url not found"}}},
        Routing{"GrantsApplyToMainOnly",
                "plugin:event|listen",
                "{}",
                "other",
                {{"ok", false}, {"value", "Command plugin:event|listen not allowed by ACL"}}},
        Routing{"ListenNeedsAnEvent",
                "plugin:event|listen",
                "{}",
                "main",
                {{"ok", false},
                 {"value",
                  "invalid args `event` for command `listen`: command listen missing required "
                  "key event"}}},
        Routing{"ListenRefusesBadNames",
                "plugin:event|listen",
                R"({"event":"tick!","target":{"kind":"Any"},"handler":1})",
                "main",
                {{"ok", false},
                 {"value",
                  "invalid args `event` for command `listen`: Event name must include only "
                  "alphanumeric characters, `-`, `/`, `:` and `_`."}}},
        Routing{"ListenRefusesABadHandler",
                "plugin:event|listen",
                R"({"event":"tick","target":{"kind":"Any"},"handler":-1})",
                "main",
                {{"ok", false},
                 {"value",
                  "invalid args `handler` for command `listen`: invalid value: integer `-1`, "
                  "expected u32"}}},
        Routing{"AppName",
                "plugin:app|name",
                "{}",
                "main",
                {{"ok", true}, {"value", "Talvo Pomodoro"}}},
        Routing{
            "AppVersion", "plugin:app|version", "{}", "main", {{"ok", true}, {"value", "0.1.0"}}},
        Routing{"MaximizeToggle",
                "plugin:window|internal_toggle_maximize",
                "{}",
                "main",
                {{"ok", true}, {"value", nullptr}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, WrongOrMissingKeyIsDroppedAndRunsNothing) {
  EXPECT_EQ(post("pause_pomodoro", json::object(), "main", "wrong"), std::nullopt);
  EXPECT_EQ(post("pause_pomodoro", json::object(), "main", "k3"), std::nullopt);
  // Same length as the real key: the comparison that looks at every byte.
  for (const char* same_length : {"k3z", "j3y", "k4y", "K3Y", "k3\x7f"}) {
    EXPECT_EQ(post("pause_pomodoro", json::object(), "main", same_length), std::nullopt)
        << same_length;
  }
  EXPECT_EQ(post_raw(R"({"cmd":"pause_pomodoro","callback":1,"error":2,"payload":"{}"})"),
            std::nullopt);
  EXPECT_EQ(post_raw("not json at all"), std::nullopt);
  EXPECT_FALSE(timer_state().is_paused);
}

TEST_F(BridgeTest, MalformedCallIsAnsweredWithAReason) {
  const auto answer = post_raw(R"({"key":"k3y","callback":1,"error":2,"payload":"{}"})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->at("ok"), false);
  EXPECT_EQ(answer->at("value"), "malformed command call: the field `cmd` is missing");
}

// Copying, comparing and writing JSON recurse once per level: a value nested
// deep enough would overflow the stack.
TEST_F(BridgeTest, DeeplyNestedJsonIsRefusedBeforeAnythingWalksIt) {
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  const json too_deep = refused("malformed command call: JSON nested deeper than 128 levels");
  const auto call = [](const std::string& cmd, const std::string& rest) {
    return R"({"key":"k3y","callback":1,"error":2,"cmd":")" + cmd + R"(",)" + rest + "}";
  };
  // Commands that read their arguments refuse a payload too deep to build;
  // those that read none answer as for any other payload.
  struct Case {
    const char* cmd;
    json deep_payload_answer;
  };
  const Case cases[] = {
      {"plugin:event|listen", too_deep},    {"start_pomodoro", too_deep},
      {"pause_pomodoro", replied(nullptr)}, {"resume_pomodoro", replied(nullptr)},
      {"stop_pomodoro", replied(nullptr)},  {"pomodoro_state", replied({{"running", false}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    for (std::size_t levels : {129, 1'000'000}) {
      EXPECT_EQ(post_raw(call(c.cmd, R"("payload":")" + nested(levels) + '"')),
                c.deep_payload_answer);
    }
    // Deep and then not JSON at all.
    EXPECT_EQ(post_raw(call(c.cmd, R"("payload":")" + std::string(1'000, '[') + "x\"")),
              c.deep_payload_answer);
    // The message itself is never built when it nests too deep.
    EXPECT_EQ(post_raw(call(c.cmd, R"("payload":"{}","headers":)" + nested(1'000'000))), too_deep);
  }
  EXPECT_EQ(post_raw(call("start_pomodoro", R"("payload":")" + nested(128) + '"')),
            refused("invalid args `workSeconds` for command `start_pomodoro`: command "
                    "start_pomodoro missing required key workSeconds"));
  // A message that is too deep and carries the wrong key is still dropped.
  EXPECT_EQ(post_raw(R"({"key":"k3z","callback":1,"error":2,"cmd":"pause_pomodoro","payload":"",)"
                     R"("headers":)" +
                     nested(129) + "}"),
            std::nullopt);
}

TEST_F(BridgeTest, BytesPayloadReachesTheCommandAsBytes) {
  const auto answer =
      post_raw(R"({"key":"k3y","cmd":"start_pomodoro","callback":1,"error":2,"bytes":[1,2,3]})");
  EXPECT_EQ(answer, refused("invalid args `workSeconds` for command `start_pomodoro`: command "
                            "start_pomodoro expected a value for key workSeconds but the IPC "
                            "call used a bytes payload"));
  EXPECT_EQ(post_raw(R"({"key":"k3y","cmd":"pause_pomodoro","callback":1,"error":2,"bytes":[]})"),
            replied(nullptr));
}

TEST_F(BridgeTest, ListenRecordsThePageSideBeforeReplying) {
  const auto first = listen("tick", 41);
  const auto second = listen("tick", 42);
  EXPECT_EQ(second, first + 1);
  ASSERT_EQ(host.scripts.size(), 2u);
  EXPECT_EQ(host.scripts[0].first, "main");
  EXPECT_NE(host.scripts[0].second.find(R"(recordListener("tick", )" + std::to_string(first) +
                                        R"(, {"kind":"Any"}, 41))"),
            std::string::npos);
}

TEST_F(BridgeTest, EventsReachListenersInIdOrderUntilUnlistened) {
  EXPECT_TRUE(bridge->emit("tick", 1499));
  EXPECT_TRUE(host.calls.empty());  // nobody listens yet: nothing is kept for later

  const auto a = listen("tick");
  const auto b = listen("tick");
  listen("phase");
  EXPECT_TRUE(bridge->emit("tick", 1499));
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].label, "main");
  EXPECT_EQ(json::parse(host.calls[0].message),
            json::parse(R"([{"event":"tick","payload":1499},[)" + std::to_string(a) + "," +
                        std::to_string(b) + "]]"));

  EXPECT_EQ(post("plugin:event|unlisten", {{"event", "tick"}, {"eventId", a}}), replied(nullptr));
  host.calls.clear();
  EXPECT_TRUE(bridge->emit("tick", 0));
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(json::parse(host.calls[0].message)[1], json::array({b}));
}

// Every event goes through the same function, which the page compiles once:
// what differs from one event to the next travels only in the message.
TEST_F(BridgeTest, EveryEventCallsOneFunctionOfTheHiddenBridge) {
  listen("tick");
  listen("phase");
  EXPECT_TRUE(bridge->emit("tick", 1499));
  EXPECT_TRUE(bridge->emit_in_order("phase", {{"phase", "break"}}, 7));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0].body, host.calls[1].body);
  EXPECT_EQ(host.calls[0].body, "const b = window[\"" + secrets.hidden_name +
                                    "\"]; if (b) b.dispatch(...JSON.parse(message));");
}

// The timer's events carry their order beside the payload, which stays as the
// contract has it for listeners that read only the payload. The page reads the
// message as JSON, so every payload arrives as it was sent.
TEST_F(BridgeTest, TheMessageCarriesTheEventDataAndItsOrder) {
  const auto id = listen("tick");
  const json payloads[] = {
      1499,
      nullptr,
      "quotes \" and \\ and \n",
      "\xe2\x80\xa8 line separator, </script>",
      {{"remaining", 3}, {"phase", "work"}, {"__proto__", {{"polluted", true}}}},
      json::array({1.5, -0.0, 9007199254740993ull}),
  };
  for (const json& payload : payloads) {
    host.calls.clear();
    EXPECT_TRUE(bridge->emit_in_order("tick", payload, 42));
    ASSERT_EQ(host.calls.size(), 1u);
    const json message = json::parse(host.calls[0].message);
    EXPECT_EQ(message, json::array({{{"event", "tick"}, {"payload", payload}, {"order", 42}},
                                    json::array({id})}))
        << host.calls[0].message;
  }
}

TEST_F(BridgeTest, EmitRefusesBadNamesAndPayloads) {
  listen("tick");
  EXPECT_FALSE(bridge->emit("tick tock", 1));
  EXPECT_FALSE(bridge->emit("tick", std::string("\xff\xfe")));  // not UTF-8: no JSON text
  EXPECT_NO_THROW(EXPECT_FALSE(bridge->emit("\xc1\x81", 1)));   // an overlong "A"
  EXPECT_TRUE(host.calls.empty());
}

TEST(EventName, AllowsLettersDigitsOfAnyScriptAndFourMarks) {
  const std::pair<const char*, bool> cases[] = {
      {"tick", true},
      {"work_start", true},
      {"a-b/c:d_e", true},
      {"\xc3\xa9t\xc3\xa9"
       "2",
       true},
      {"\xd1\x87\xd0\xb0\xd1\x81", true},  // Cyrillic
      {"", true},
      {"a b", false},
      {"tick!", false},
      {"a.b", false},
      {"\xff", false},
      {"\xc1\x81", false},          // overlong "A"
      {"\xe0\x80\xaf", false},      // overlong "/"
      {"\xed\xa0\x80", false},      // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"a\xf0\x9f\x98", false},     // cut short
      {"\x80", false},
  };
  for (auto [name, valid] : cases) EXPECT_EQ(is_valid_event_name(name), valid) << name;
}

TEST_F(BridgeTest, TimerEventsTravelThroughTheBridge) {
  listen("session");
  listen("phase");
  listen("finished");
  // A run of zero-length phases ends at once and speaks only through the bridge.
  ASSERT_EQ(post("start_pomodoro", {{"workSeconds", 0}, {"breakSeconds", 0}, {"sessions", 1}}),
            replied(nullptr));
  for (int i = 0; i < 500 && timer_state().is_running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // session, four phases, phase finished, finished
  EXPECT_EQ(host.calls.size(), 7u);
}

TEST_F(BridgeTest, InitScriptCarriesTheSecretsAndNoPlaceholder) {
  const std::string script = bridge->init_script();
  EXPECT_NE(script.find("'k3y'"), std::string::npos);
  EXPECT_NE(script.find("'__hidden'"), std::string::npos);
  EXPECT_EQ(script.find("{{"), std::string::npos);
}

TEST(BridgeSecrets, AreRandomEachRun) {
  const auto a = make_bridge_secrets();
  const auto b = make_bridge_secrets();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->invoke_key.size(), 64u);
  EXPECT_NE(a->invoke_key, b->invoke_key);
  EXPECT_NE(a->hidden_name, b->hidden_name);
}

// A source that answers as getrandom(2) would: interrupted, short, or failing.
TEST(BridgeSecrets, RetryInterruptedAndShortReadsAndReportAFailingSource) {
  int interruptions = 3;
  const RandomSource interrupted_then_short = [&](void* buffer, std::size_t length) {
    if (interruptions-- > 0) {
      errno = EINTR;
      return std::ptrdiff_t{-1};
    }
    const std::size_t some = std::min<std::size_t>(length, 5);
    std::memset(buffer, 0xAB, some);
    return static_cast<std::ptrdiff_t>(some);
  };
  const auto made = make_bridge_secrets(interrupted_then_short);
  ASSERT_TRUE(made);
  std::string every_byte_ab;
  for (int i = 0; i < 32; ++i) every_byte_ab += "ab";
  EXPECT_EQ(made->invoke_key, every_byte_ab);

  const RandomSource failing = [](void*, std::size_t) {
    errno = EIO;
    return std::ptrdiff_t{-1};
  };
  const auto failed = make_bridge_secrets(failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the system's random source failed: " + std::string(strerror(EIO)));

  const RandomSource empty = [](void*, std::size_t) { return std::ptrdiff_t{0}; };
  EXPECT_FALSE(make_bridge_secrets(empty));
}

}  // namespace
