#pragma once

#include <windows.h>

namespace platform {

// The main thread's message queue as a task queue: a message-only window on
// the main thread runs the tasks of `run_on_main_thread` and the exit
// requests posted to it from any thread.
bool start_main_thread_queue();
// Asks the event loop to end with `code`; false when there is no queue.
bool post_quit(int code);

}  // namespace platform
