#include "paint_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace platform {

bool is_software_renderer(std::string_view gl_renderer) {
  std::string name(gl_renderer);
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
  // Mesa's llvmpipe, softpipe and swrast, Google's SwiftShader, and the
  // fallback adapter of Windows' drivers.
  constexpr std::array kSoftware{"llvmpipe", "softpipe", "software rasterizer", "swiftshader",
                                 "basic render driver"};
  return std::ranges::any_of(kSoftware, [&](const char* s) { return name.find(s) != name.npos; });
}

PaintPath choose_paint_path(const Result<std::string>& gl_renderer) {
  if (!gl_renderer || is_software_renderer(*gl_renderer)) return PaintPath::flat;
  return PaintPath::composited;
}

}  // namespace platform
