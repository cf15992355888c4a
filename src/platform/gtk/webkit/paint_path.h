#pragma once

#include <string_view>

#include "support/result.h"

namespace platform {

// How the web view draws the page. Where OpenGL runs on the processor,
// compositing costs more than painting the page directly, but only the
// compositor draws backdrop filters; the page then paints its blur itself.
enum class PaintPath { composited, flat };

// Whether an OpenGL renderer name is one of the software rasterisers.
bool is_software_renderer(std::string_view gl_renderer);

// The path for a renderer name, or for a machine without a usable OpenGL.
PaintPath choose_paint_path(const Result<std::string>& gl_renderer);

}  // namespace platform
