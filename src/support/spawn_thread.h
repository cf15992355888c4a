#pragma once

#include <cstddef>
#include <functional>

#include "result.h"

struct Spawned {};

// Runs `body` on a new operating-system thread with the given stack size and
// lets it go: nothing ever waits for it. Fails with the system's error text.
Result<Spawned> spawn_detached(std::size_t stack_bytes, std::function<void()> body);

// Runs `body` on a new thread with the given stack size and waits for it.
Result<Spawned> run_on_thread(std::size_t stack_bytes, std::function<void()> body);
