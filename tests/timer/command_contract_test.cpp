#include <gtest/gtest.h>

#include <tuple>

#include "timer/command_args.h"
#include "timer/contract.h"
#include "timer/timer_commands.h"
#include "timer/timer_state.h"

namespace {

// A call as the page makes it, and what it must be answered with. `args` is the
// JSON text of the arguments, or raw bytes when `raw` is set. An empty `refusal`
// means the reply is null.
struct ContractCase {
  const char* name;
  const char* command;
  const char* args;
  const char* refusal;
  bool raw = false;
};

void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.name; }

class CommandContractTest : public ::testing::TestWithParam<ContractCase> {
 protected:
  static std::tuple<bool, bool, bool, int> snapshot(const TimerState& s) {
    return {s.is_running.load(), s.is_paused.load(), s.stop_flag.load(), s.total_sessions.load()};
  }

  // A start that is accepted must not leave a run behind for the next case.
  void TearDown() override { (void)stop_pomodoro(); }
};

TEST_P(CommandContractTest, AnswersAsTheContractSays) {
  const ContractCase& c = GetParam();
  CallArgs args = c.raw ? CallArgs{RawBytes(c.args, c.args + std::strlen(c.args))}
                        : CallArgs{nlohmann::json::parse(c.args)};
  // Lengths in the accepted cases are long enough that no worker sends yet.
  TimerHost host{nullptr, [](std::chrono::milliseconds) {}};
  struct Null : EventEmitter {
    bool emit(std::string_view, const nlohmann::json&) override { return true; }
  };
  host.shell = std::make_shared<Null>();
  // A state that no refused call may touch.
  TimerState& state = timer_state();
  state.is_paused = true;
  state.stop_flag = true;
  state.total_sessions = 9;
  const auto before = snapshot(state);

  const auto outcome = handle_command(c.command, args, host);
  const std::string refusal = outcome ? (outcome->refused ? outcome->value.get<std::string>() : "")
                                      : command_not_found(c.command);
  EXPECT_EQ(refusal, c.refusal);
  if (!refusal.empty()) {
    EXPECT_EQ(snapshot(state), before);
  }
  if (outcome && !outcome->refused) {
    EXPECT_TRUE(outcome->value.is_null());
  }
}

constexpr const char* kReply = "";
#define START_REFUSAL(key, detail) "invalid args `" key "` for command `start_pomodoro`: " detail

INSTANTIATE_TEST_SUITE_P(
    Calls, CommandContractTest,
    ::testing::Values(
        ContractCase{"ClassicStart", "start_pomodoro",
                     R"({"workSeconds":1500,"breakSeconds":300,"sessions":4})", kReply},
        ContractCase{"ZeroLengthsAndSessions", "start_pomodoro",
                     R"({"workSeconds":0,"breakSeconds":0,"sessions":0})", kReply},
        ContractCase{"LargestValues", "start_pomodoro",
                     R"({"workSeconds":18446744073709551615,"breakSeconds":0,"sessions":255})",
                     kReply},
        ContractCase{"ExtraKeysAndOrderIgnored", "start_pomodoro",
                     R"({"sessions":1,"x":[1],"breakSeconds":1,"workSeconds":1})", kReply},
        ContractCase{"SessionsTooLarge", "start_pomodoro",
                     R"({"workSeconds":1500,"breakSeconds":300,"sessions":300})",
                     START_REFUSAL("sessions", "invalid value: integer `300`, expected u8")},
        ContractCase{"FirstSessionsTooLarge", "start_pomodoro",
                     R"({"workSeconds":1,"breakSeconds":1,"sessions":256})",
                     START_REFUSAL("sessions", "invalid value: integer `256`, expected u8")},
        ContractCase{"NegativeWork", "start_pomodoro",
                     R"({"workSeconds":-60,"breakSeconds":300,"sessions":4})",
                     START_REFUSAL("workSeconds", "invalid value: integer `-60`, expected u64")},
        ContractCase{"NegativeSessions", "start_pomodoro",
                     R"({"workSeconds":1,"breakSeconds":1,"sessions":-1})",
                     START_REFUSAL("sessions", "invalid value: integer `-1`, expected u8")},
        ContractCase{
            "FractionalWork", "start_pomodoro",
            R"({"workSeconds":1.5,"breakSeconds":300,"sessions":4})",
            START_REFUSAL("workSeconds", "invalid type: floating point `1.5`, expected u64")},
        ContractCase{"FractionalSessions", "start_pomodoro",
                     R"({"workSeconds":1,"breakSeconds":1,"sessions":2.5})",
                     START_REFUSAL("sessions", "invalid type: floating point `2.5`, expected u8")},
        ContractCase{
            "WholeValueWithFraction", "start_pomodoro",
            R"({"workSeconds":2.0,"breakSeconds":1,"sessions":1})",
            START_REFUSAL("workSeconds", "invalid type: floating point `2.0`, expected u64")},
        ContractCase{
            "Exponent", "start_pomodoro", R"({"workSeconds":1e3,"breakSeconds":1,"sessions":1})",
            START_REFUSAL("workSeconds", "invalid type: floating point `1000.0`, expected u64")},
        ContractCase{"TooLargeFor64Bits", "start_pomodoro",
                     R"({"workSeconds":18446744073709551616,"breakSeconds":1,"sessions":1})",
                     START_REFUSAL("workSeconds",
                                   "invalid type: floating point `18446744073709552000.0`, "
                                   "expected u64")},
        ContractCase{
            "StringWork", "start_pomodoro",
            R"({"workSeconds":"25\"\\\n","breakSeconds":1,"sessions":1})",
            START_REFUSAL("workSeconds", R"(invalid type: string "25\"\\\n", expected u64)")},
        ContractCase{
            "StringWithC1Controls", "start_pomodoro",
            "{\"workSeconds\":\"a\\u0080\\u0085b\\u009f\\u00a0\\u007f\",\"breakSeconds\":1,"
            "\"sessions\":1}",
            START_REFUSAL("workSeconds",
                          "invalid type: string \"a\\u{80}\\u{85}b\\u{9f}"
                          "\xc2\xa0\\u{7f}\", expected u64")},
        ContractCase{"NullWork", "start_pomodoro",
                     R"({"workSeconds":null,"breakSeconds":1,"sessions":1})",
                     START_REFUSAL("workSeconds", "invalid type: null, expected u64")},
        ContractCase{"BooleanBreak", "start_pomodoro",
                     R"({"workSeconds":1,"breakSeconds":true,"sessions":1})",
                     START_REFUSAL("breakSeconds", "invalid type: boolean `true`, expected u64")},
        ContractCase{"ArraySessions", "start_pomodoro",
                     R"({"workSeconds":1,"breakSeconds":1,"sessions":[4]})",
                     START_REFUSAL("sessions", "invalid type: sequence, expected u8")},
        ContractCase{"ObjectWork", "start_pomodoro",
                     R"({"workSeconds":{},"breakSeconds":1,"sessions":1})",
                     START_REFUSAL("workSeconds", "invalid type: map, expected u64")},
        ContractCase{"NoArguments", "start_pomodoro", "{}",
                     START_REFUSAL("workSeconds",
                                   "command start_pomodoro missing required key workSeconds")},
        ContractCase{"OnlyWork", "start_pomodoro", R"({"workSeconds":1})",
                     START_REFUSAL("breakSeconds",
                                   "command start_pomodoro missing required key breakSeconds")},
        ContractCase{
            "NoSessions", "start_pomodoro", R"({"workSeconds":1,"breakSeconds":1})",
            START_REFUSAL("sessions", "command start_pomodoro missing required key sessions")},
        ContractCase{"KeysMatchCase", "start_pomodoro",
                     R"({"workseconds":1,"breakSeconds":1,"sessions":1})",
                     START_REFUSAL("workSeconds",
                                   "command start_pomodoro missing required key workSeconds")},
        ContractCase{"ArgumentsNotAnObject", "start_pomodoro", "[1500,300,4]",
                     START_REFUSAL("workSeconds",
                                   "command start_pomodoro missing required key workSeconds")},
        ContractCase{"FirstBadKeyWins", "start_pomodoro",
                     R"({"workSeconds":-1,"breakSeconds":1,"sessions":999})",
                     START_REFUSAL("workSeconds", "invalid value: integer `-1`, expected u64")},
        ContractCase{"RawBytesStart", "start_pomodoro", "\x01\x02",
                     START_REFUSAL("workSeconds",
                                   "command start_pomodoro expected a value for key workSeconds "
                                   "but the IPC call used a bytes payload"),
                     true},
        ContractCase{"PauseIgnoresArguments", "pause_pomodoro", R"({"x":1})", kReply},
        ContractCase{"PauseIgnoresRawBytes", "pause_pomodoro", "not json", kReply, true},
        ContractCase{"ResumeIgnoresArguments", "resume_pomodoro", "[1,2]", kReply},
        ContractCase{"StopIgnoresArguments", "stop_pomodoro", "null", kReply},
        ContractCase{"UnknownName", "start", "{}", "Command start not found"},
        ContractCase{"NameCaseMatters", "Start_Pomodoro", "{}", "Command Start_Pomodoro not found"},
        ContractCase{"NameIsNotTrimmed", " stop_pomodoro", "{}",
                     "Command  stop_pomodoro not found"},
        ContractCase{"TrailingBlank", "pause_pomodoro ", "{}",
                     "Command pause_pomodoro  not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// What an accepted start hands to its worker.
TEST(DecodeStartArgs, AcceptedValuesArriveUnchanged) {
  struct Accepted {
    const char* args;
    std::uint64_t work, brk;
    std::uint8_t sessions;
  };
  const Accepted cases[] = {
      {R"({"workSeconds":1500,"breakSeconds":300,"sessions":4})", 1500, 300, 4},
      {R"({"sessions":255,"breakSeconds":0,"workSeconds":18446744073709551615})",
       18446744073709551615u, 0, 255},
      {R"({"workSeconds":-0,"breakSeconds":9223372036854775808,"sessions":0})", 0,
       9223372036854775808u, 0},
  };
  for (const Accepted& c : cases) {
    const auto decoded = decode_start_args(nlohmann::json::parse(c.args));
    ASSERT_TRUE(decoded) << c.args;
    EXPECT_EQ(decoded->work_seconds, c.work) << c.args;
    EXPECT_EQ(decoded->break_seconds, c.brk) << c.args;
    EXPECT_EQ(decoded->sessions, c.sessions) << c.args;
  }
}

TEST(PayloadText, MatchesTheContractExamples) {
  EXPECT_EQ(session_info(1, 4).dump(), R"({"current":1,"total":4})");
  EXPECT_EQ(nlohmann::json(phase::work_start).dump(), R"("work_start")");
  EXPECT_EQ(nlohmann::json(std::uint64_t{1499}).dump(), "1499");
  EXPECT_EQ(nlohmann::json(nullptr).dump(), "null");
}

TEST(FormatFloat, ShortestRoundTripWithoutExponent) {
  const std::pair<double, const char*> cases[] = {
      {2.0, "2.0"},
      {1.5, "1.5"},
      {-0.5, "-0.5"},
      {1e3, "1000.0"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {-60.0, "-60.0"},
      {123.456, "123.456"},
      {1e21, "1000000000000000000000.0"},
      {18446744073709551616.0, "18446744073709552000.0"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(format_float(value), text) << value;
}

}  // namespace
