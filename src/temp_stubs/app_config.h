#pragma once

// TEMPORARY stand-in until the configuration module lands: completes the
// declared record with the two members the shell reads.
#include "../../config/app_config.h"

struct AppConfig {
  std::vector<WindowSettings> windows;
  std::optional<RgbaImage> default_window_icon;
};
