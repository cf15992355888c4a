#include "sandbox_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kMostRead = 4096;

std::string first_line(const std::string& text) {
  const std::size_t start = text.find_first_not_of("\r\n");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_first_of("\r\n", start) - start);
}

std::string setting(const std::filesystem::path& sysctl, const char* name) {
  std::ifstream file(sysctl / name);
  std::string value;
  file >> value;
  return value;
}

std::string advice(const ProbeOutcome& outcome, const std::filesystem::path& sysctl) {
  if (!outcome.started) return "install bubblewrap (/usr/bin/bwrap)";
  if (setting(sysctl, "kernel/apparmor_restrict_unprivileged_userns") == "1") {
    return "load the AppArmor profile that the program's package installs for "
           "/usr/bin/talvo-pomodoro (sudo apparmor_parser -r /etc/apparmor.d/talvo-pomodoro), "
           "or allow every program user namespaces "
           "(sudo sysctl kernel.apparmor_restrict_unprivileged_userns=0)";
  }
  if (setting(sysctl, "kernel/unprivileged_userns_clone") == "0") {
    return "allow unprivileged user namespaces (sudo sysctl kernel.unprivileged_userns_clone=1)";
  }
  if (setting(sysctl, "user/max_user_namespaces") == "0") {
    return "allow user namespaces (sudo sysctl user.max_user_namespaces=10000)";
  }
  return "let this user create user namespaces: something other than the kernel's settings "
         "refuses them here, such as a container's seccomp profile";
}

}  // namespace

std::vector<std::string> sandbox_probe_command() {
  // The bubblewrap WebKit runs, as WebKit asks: without privileges it makes
  // a user namespace first; a separate network namespace also needs its
  // loopback set up, which is where a user namespace without capabilities
  // fails.
  return {"/usr/bin/bwrap",
          "--die-with-parent",
          "--unshare-uts",
          "--unshare-pid",
          "--unshare-ipc",
          "--unshare-net",
          "--ro-bind",
          "/",
          "/",
          "--proc",
          "/proc",
          "--dev",
          "/dev",
          "true"};
}

SandboxProbe::SandboxProbe(const std::vector<std::string>& command) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    not_started_ = std::string("no pipe for bubblewrap's messages: ") + std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (failed != 0) {
    pid_ = -1;
    close(pipe_fds[0]);
    not_started_ = command.front() + " cannot be run: " + std::strerror(failed);
    return;
  }
  stderr_fd_ = pipe_fds[0];
}

SandboxProbe::SandboxProbe(SandboxProbe&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)),
      not_started_(std::move(other.not_started_)) {}

SandboxProbe::~SandboxProbe() {
  if (stderr_fd_ >= 0) close(stderr_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

ProbeOutcome SandboxProbe::finish(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return {.started = false, .succeeded = false, .reason = not_started_};
  // Its messages until it closes standard error, which it does as it ends.
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd readable{.fd = stderr_fd_, .events = POLLIN, .revents = 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[512];
    const ssize_t got = read(stderr_fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;
    } else {
      said.append(chunk, std::min(static_cast<std::size_t>(got), kMostRead - said.size()));
    }
  }
  close(std::exchange(stderr_fd_, -1));
  const pid_t pid = std::exchange(pid_, -1);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return {.started = true,
            .succeeded = false,
            .reason = "bubblewrap did not finish within " + std::to_string(limit.count()) + " ms"};
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return {.started = true, .succeeded = true, .reason = {}};
  std::string reason = first_line(said);
  if (reason.empty()) {
    reason = WIFSIGNALED(status)
                 ? "bubblewrap was ended by signal " + std::to_string(WTERMSIG(status))
                 : "bubblewrap ended with status " + std::to_string(WEXITSTATUS(status));
  }
  return {.started = true, .succeeded = false, .reason = reason};
}

SandboxChoice choose_sandbox(const ProbeOutcome& outcome, const std::filesystem::path& sysctl) {
  if (outcome.succeeded) return {.enabled = true, .notice = {}};
  return {.enabled = false,
          .notice =
              "talvo-pomodoro: the page runs without WebKit's sandbox, which cannot start "
              "for this user (" +
              outcome.reason + "); to let it on, " + advice(outcome, sysctl)};
}

}  // namespace platform
