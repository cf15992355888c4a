#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

// An absolute http or https address, split into its parts.
struct HttpAddress {
  std::string scheme;  // "http" or "https", lower case
  std::string host;
  std::uint16_t port = 0;  // the scheme's default port when the address names none
  std::string path;        // begins with "/"; "/" when the address has none

  bool operator==(const HttpAddress&) const = default;
};

Result<HttpAddress> parse_http_address(std::string_view text);
