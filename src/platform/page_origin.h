#pragma once

#include <string_view>

#include "assets/asset_server.h"

namespace platform {

// The scheme part of the page origin ("talvo").
inline constexpr std::string_view page_scheme() {
  return kPageOrigin.substr(0, kPageOrigin.find("://"));
}

// Whether an address (as the web view normalised it) lies under the page
// origin: the origin itself, or the origin followed by a path, query or fragment.
inline bool is_page_address(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return false;
  std::string_view rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace platform
