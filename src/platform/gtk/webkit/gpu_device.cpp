#include "gpu_device.h"

#include <system_error>

namespace platform {

bool has_gpu_device(const std::filesystem::path& dev) {
  std::error_code error;
  if (std::filesystem::exists(dev / "nvidiactl", error)) return true;
  for (const auto& node : std::filesystem::directory_iterator(dev / "dri", error)) {
    const std::string name = node.path().filename().string();
    if (name.starts_with("card") || name.starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace platform
