// Runs $TALVO_APP with the arguments given where no process may create a user
// namespace, as under Docker's default seccomp profile: unshare and clone
// asking for one fail with EPERM, and clone3, whose flags a filter cannot
// read, fails with ENOSYS so that the C library falls back to clone. The
// filter holds for every process the program starts.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

namespace {

constexpr unsigned kFlagsLow = offsetof(seccomp_data, args[0]);  // little-endian: the low word

sock_filter load(unsigned offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }
sock_filter answer(unsigned action) { return BPF_STMT(BPF_RET | BPF_K, action); }
sock_filter jump_if(unsigned value, unsigned char if_true, unsigned char if_false) {
  return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, if_true, if_false);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = std::getenv("TALVO_APP");
  if (!program) {
    std::fprintf(stderr, "refuse-user-namespaces: TALVO_APP names no program\n");
    return 2;
  }
  sock_filter filter[] = {
      load(offsetof(seccomp_data, arch)),
      jump_if(kArch, 1, 0),
      answer(SECCOMP_RET_KILL_PROCESS),
      load(offsetof(seccomp_data, nr)),
      jump_if(__NR_clone3, 0, 1),
      answer(SECCOMP_RET_ERRNO | ENOSYS),
      jump_if(__NR_unshare, 1, 0),
      jump_if(__NR_clone, 0, 3),
      load(kFlagsLow),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_NEWUSER, 0, 1),
      answer(SECCOMP_RET_ERRNO | EPERM),
      answer(SECCOMP_RET_ALLOW),
  };
  sock_fprog program_filter{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program_filter) != 0) {
    std::fprintf(stderr, "refuse-user-namespaces: cannot install the filter: %s\n",
                 std::strerror(errno));
    return 2;
  }
  argv[0] = const_cast<char*>(program);
  execv(program, argv);
  std::fprintf(stderr, "refuse-user-namespaces: cannot run %s: %s\n", program,
               std::strerror(errno));
  (void)argc;
  return 2;
}
