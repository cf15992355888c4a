#pragma once

#include <gdk/gdk.h>

#include <string>

#include "support/result.h"

namespace platform {

// The OpenGL ES renderer name that EGL gives on the display, as the web
// view's compositor would get it.
Result<std::string> egl_renderer_name(GdkDisplay* display);

}  // namespace platform
