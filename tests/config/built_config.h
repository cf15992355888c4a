#pragma once

#include <stdexcept>

#include "config/app_config.h"

// The configuration record as the program builds it, once per test process.
inline const AppConfig& built_config() {
  static const AppConfig built = [] {
    Result<AppConfig> result = build_app_config();
    if (!result) throw std::runtime_error(result.error());
    return std::move(*result);
  }();
  return built;
}
