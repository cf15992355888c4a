#pragma once

#include <filesystem>

namespace platform {

// Whether the system under `dev` (/dev) has a GPU device: a DRM node or
// NVIDIA's control device. Without one, OpenGL can only run on the processor,
// and the renderer need not be started to learn that.
bool has_gpu_device(const std::filesystem::path& dev = "/dev");

}  // namespace platform
