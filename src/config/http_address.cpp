#include "http_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

}  // namespace

Result<HttpAddress> parse_http_address(std::string_view text) {
  const Error bad{"invalid address \"" + std::string(text) + "\""};
  const std::size_t colon_slashes = text.find("://");
  if (colon_slashes == std::string_view::npos) return bad;

  HttpAddress address;
  address.scheme = lower(text.substr(0, colon_slashes));
  if (address.scheme == "http") {
    address.port = 80;
  } else if (address.scheme == "https") {
    address.port = 443;
  } else {
    return bad;
  }

  std::string_view rest = text.substr(colon_slashes + 3);
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  address.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));

  const std::size_t port_colon = authority.find(':');
  if (port_colon != std::string_view::npos) {
    const std::string_view port = authority.substr(port_colon + 1);
    const auto [stop, error] =
        std::from_chars(port.data(), port.data() + port.size(), address.port);
    if (port.empty() || error != std::errc{} || stop != port.data() + port.size() ||
        address.port == 0) {
      return bad;
    }
    authority = authority.substr(0, port_colon);
  }
  if (!valid_host(authority)) return bad;
  address.host = lower(authority);
  return address;
}
