#pragma once

#include <chrono>
#include <functional>

// What the timer needs of the operating system: a sleep of the calling thread.
// The product sleeps for real; tests substitute virtual time.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

void sleep_for_real(std::chrono::milliseconds duration);
