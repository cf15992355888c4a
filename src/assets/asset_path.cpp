#include "asset_path.h"

#include <algorithm>

#include "asset_server.h"
#include "asset_utf8.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return to_valid_utf8(bytes);
}

std::string requested_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));

  std::string_view path;
  if (url.starts_with(kPageOrigin)) {
    path = url.substr(kPageOrigin.size());
    // "talvo://localhostile" names another host, not a path of ours.
    if (!path.empty() && path.front() != '/') path = {};
  }
  if (path.ends_with('/')) path.remove_suffix(1);

  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t stop = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view segment = path.substr(start, stop - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = stop + 1;
  }
  return key.empty() ? "/" : key;
}
