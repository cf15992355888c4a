#pragma once

#include <string_view>

// Ends the program on a failure it cannot go on from: writes one line to
// standard error and ends the process.
[[noreturn]] void fatal(std::string_view message);

// Exit code of a fatal start-up error other than a failed configuration build.
inline constexpr int kFatalExitCode = 1;
