#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_bundle.h"

// The private origin under which the web view sees the embedded page.
inline constexpr std::string_view kPageOrigin = "talvo://localhost";

struct AssetResponse {
  int status = 200;
  std::string content_type;
  // Every header of the answer, "Content-Type" included.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Answers one request of the web view under the page origin.
AssetResponse serve_asset(std::string_view url);

// The same, from the given table rather than the embedded one.
AssetResponse serve_asset(AssetBundle bundle, std::string_view url);
