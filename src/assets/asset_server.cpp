#include "asset_server.h"

#include "asset_content_type.h"
#include "asset_path.h"
#include "asset_utf8.h"
#include "stored_pages.h"

namespace {

AssetResponse answer(int status, std::string_view content_type, AssetBytes body) {
  AssetResponse response;
  response.status = status;
  response.content_type = std::string(content_type);
  response.headers = {
      {"Content-Type", response.content_type},
      {"Access-Control-Allow-Origin", std::string(kPageOrigin)},
  };
  response.body = std::move(body);
  return response;
}

AssetBytes bytes_of(std::string_view text) {
  return AssetBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

AssetResponse serve_asset(AssetBundle bundle, std::string_view url) {
  const std::string path = requested_path(url);

  for (const std::string& candidate :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    const std::string key = asset_key(candidate);
    std::optional<AssetBytes> bytes = find_asset(bundle, key);
    if (!bytes) continue;
    if (key.ends_with(".html")) {
      const std::span<const std::uint8_t> html = bytes->view();
      *bytes = bytes_of(to_valid_utf8({reinterpret_cast<const char*>(html.data()), html.size()}));
    }
    const std::string_view type = content_type_for(bytes->view(), path);
    return answer(200, type, std::move(*bytes));
  }
  return answer(500, "text/plain", bytes_of("asset not found: " + path));
}

AssetResponse serve_asset(std::string_view url) {
  AssetResponse response = serve_asset(embedded_bundle(), url);
  release_stored_pages(embedded_bundle());
  return response;
}
