#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// bubblewrap run with the namespaces that WebKit's launcher asks of it for the
// web process, doing nothing inside them: where this cannot start, neither can
// the sandbox, and WebKit would end the program.
std::vector<std::string> sandbox_probe_command();

// What a finished probe showed.
struct ProbeOutcome {
  bool started = false;  // bubblewrap could be run at all
  bool succeeded = false;
  // Why not: the first line the probe wrote to standard error, or what kept
  // it from starting or finishing.
  std::string reason;
};

// A probe started at once and waited for later, so that it runs beside the
// program's own start. Reaps its process, killed if still running, when it
// goes without being waited for.
class SandboxProbe {
 public:
  explicit SandboxProbe(const std::vector<std::string>& command);
  SandboxProbe(SandboxProbe&& other) noexcept;
  SandboxProbe& operator=(SandboxProbe&&) = delete;
  ~SandboxProbe();

  // Waits up to `limit` for the probe to end; past it, the probe is killed and
  // counts as failed.
  ProbeOutcome finish(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int stderr_fd_ = -1;  // read end of the probe's standard error
  std::string not_started_;
};

// Whether the web process gets its sandbox, and where not, the one line that
// says so, why, and how to let it on.
struct SandboxChoice {
  bool enabled = false;
  std::string notice;
};

// `sysctl` is the kernel's settings folder (/proc/sys): which of them refuses
// user namespaces decides the advice.
SandboxChoice choose_sandbox(const ProbeOutcome& outcome,
                             const std::filesystem::path& sysctl = "/proc/sys");

}  // namespace platform
