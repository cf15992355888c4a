#include "platform/gtk/webkit/sandbox_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

ProbeOutcome run(const std::vector<std::string>& command,
                 milliseconds limit = milliseconds(10000)) {
  return SandboxProbe(command).finish(limit);
}

TEST(SandboxProbe, TellsWhatTheProbeShowed) {
  struct Case {
    std::string what;
    std::vector<std::string> command;
    bool started;
    bool succeeded;
    std::string reason;
  };
  const Case cases[] = {
      {"ends well", {"sh", "-c", "exit 0"}, true, true, ""},
      {"ends well though it wrote", {"sh", "-c", "echo noted >&2"}, true, true, ""},
      {"refused: its first line says why",
       {"sh", "-c",
        "printf '\\nbwrap: setting up uid map: Permission denied\\nmore\\n' >&2; exit 1"},
       true,
       false,
       "bwrap: setting up uid map: Permission denied"},
      {"refused without a word",
       {"sh", "-c", "exit 3"},
       true,
       false,
       "bubblewrap ended with status 3"},
      {"killed", {"sh", "-c", "kill -9 $$"}, true, false, "bubblewrap was ended by signal 9"},
      {"not there",
       {"talvo-no-such-program"},
       false,
       false,
       "talvo-no-such-program cannot be run: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProbeOutcome outcome = run(c.command);
    EXPECT_EQ(outcome.started, c.started);
    EXPECT_EQ(outcome.succeeded, c.succeeded);
    EXPECT_EQ(outcome.reason, c.reason);
  }
}

TEST(SandboxProbe, OneThatHangsIsKilledAtItsLimit) {
  const auto began = std::chrono::steady_clock::now();
  const ProbeOutcome outcome = run({"sleep", "30"}, milliseconds(200));
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.reason, "bubblewrap did not finish within 200 ms");
}

TEST(SandboxProbe, AMessageLongerThanItKeepsIsReadToTheEnd) {
  const ProbeOutcome outcome =
      run({"sh", "-c", "head -c 100000 /dev/zero | tr '\\0' x >&2; echo >&2; exit 1"});
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.reason, std::string(4096, 'x'));
}

TEST(SandboxProbe, OneNeverWaitedForLeavesNoProcess) {
  const fs::path pid_file =
      fs::path(testing::TempDir()) / ("talvo_probe_pid_" + std::to_string(getpid()));
  fs::remove(pid_file);
  {
    SandboxProbe probe({"sh", "-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 30"});
    std::ifstream written;
    for (int tries = 0; tries < 200 && written.peek() == EOF; ++tries) {
      usleep(50'000);
      written = std::ifstream(pid_file);
    }
  }
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  fs::remove(pid_file);
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "the probe's process outlived it";
}

TEST(SandboxChoice, OnWhereTheProbeSucceeded) {
  const SandboxChoice choice = choose_sandbox({.started = true, .succeeded = true, .reason = {}});
  EXPECT_TRUE(choice.enabled);
  EXPECT_EQ(choice.notice, "");
}

TEST(SandboxChoice, OffWithTheReasonAndTheSettingThatRefuses) {
  struct Case {
    std::string what;
    bool started;
    std::map<std::string, std::string> settings;  // files under the settings folder
    std::string advice;
  };
  const Case cases[] = {
      {"AppArmor restricts user namespaces",
       true,
       {{"kernel/apparmor_restrict_unprivileged_userns", "1\n"},
        {"user/max_user_namespaces", "63000\n"}},
       "load the AppArmor profile that the program's package installs for /usr/bin/talvo-pomodoro "
       "(sudo apparmor_parser -r /etc/apparmor.d/talvo-pomodoro), or allow every program user "
       "namespaces (sudo sysctl kernel.apparmor_restrict_unprivileged_userns=0)"},
      {"Debian's switch is off",
       true,
       {{"kernel/apparmor_restrict_unprivileged_userns", "0\n"},
        {"kernel/unprivileged_userns_clone", "0\n"}},
       "allow unprivileged user namespaces (sudo sysctl kernel.unprivileged_userns_clone=1)"},
      {"no user namespaces at all",
       true,
       {{"user/max_user_namespaces", "0\n"}},
       "allow user namespaces (sudo sysctl user.max_user_namespaces=10000)"},
      {"every setting allows them",
       true,
       {{"kernel/apparmor_restrict_unprivileged_userns", "0\n"},
        {"kernel/unprivileged_userns_clone", "1\n"},
        {"user/max_user_namespaces", "63000\n"}},
       "let this user create user namespaces: something other than the kernel's settings refuses "
       "them here, such as a container's seccomp profile"},
      {"no bubblewrap",
       false,
       {{"user/max_user_namespaces", "0\n"}},
       "install bubblewrap (/usr/bin/bwrap)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path sysctl =
        fs::path(testing::TempDir()) / ("talvo_sysctl_" + std::to_string(getpid()));
    fs::remove_all(sysctl);
    for (const auto& [name, value] : c.settings) {
      fs::create_directories((sysctl / name).parent_path());
      std::ofstream(sysctl / name) << value;
    }
    const SandboxChoice choice = choose_sandbox(
        {.started = c.started, .succeeded = false, .reason = "bwrap: refused"}, sysctl);
    EXPECT_FALSE(choice.enabled);
    EXPECT_EQ(choice.notice,
              "talvo-pomodoro: the page runs without WebKit's sandbox, which cannot start for this "
              "user (bwrap: refused); to let it on, " +
                  c.advice);
    fs::remove_all(sysctl);
  }
}

}  // namespace
}  // namespace platform
