#pragma once

#include <string_view>

// Ends start-up: writes one line to standard error and ends the process.
[[noreturn]] void fatal(std::string_view message);

// Exit code of a fatal start-up error other than a failed configuration build.
inline constexpr int kFatalExitCode = 1;
