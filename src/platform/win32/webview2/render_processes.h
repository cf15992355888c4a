#pragma once

#include "WebView2.h"

namespace platform {

// Ends the render processes that the environment's browser process lists,
// as the system's task manager would: the program's one web view is all the
// environment serves, so each of them runs its page or stands by for it.
// Whether one was ended; its exit then reaches the web view as a failed
// render process.
bool end_render_processes(ICoreWebView2Environment* environment);

}  // namespace platform
