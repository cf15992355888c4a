#include "fatal.h"

#include <cstdio>
#include <cstdlib>

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // Quick exit: the toolkit and web view may be half set up; their teardown
  // must not run.
  std::_Exit(kFatalExitCode);
}
