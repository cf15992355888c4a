// TEMPORARY stand-in until the asset bundle lands: serves a directory from
// disk with the same fallbacks, so the shell can be run and tested meanwhile.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "asset_server.h"

namespace {

std::optional<std::vector<std::uint8_t>> read(const std::string& path) {
  const std::string file = std::string(TALVO_STUB_DIST_DIR) + "/" + path;
  if (path.find("..") != std::string::npos || !std::filesystem::is_regular_file(file)) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string type_for(const std::string& path, const std::vector<std::uint8_t>& body) {
  auto ends = [&](std::string_view ext) { return path.ends_with(ext); };
  if (ends(".svg")) return "image/svg+xml";
  if (std::string_view(reinterpret_cast<const char*>(body.data()), body.size())
          .starts_with("<!doctype html")) {
    return "text/html";
  }
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".mp3")) return "audio/mpeg";
  if (body.size() > 3 && body[0] == 'G' && body[1] == 'I' && body[2] == 'F') return "image/gif";
  return "text/html";
}

}  // namespace

AssetResponse serve_asset(std::string_view url) {
  std::string rest(url.substr(0, url.find_first_of("?#")));
  rest = rest.starts_with(kPageOrigin) ? rest.substr(kPageOrigin.size()) : "";
  if (rest.ends_with("/")) rest.pop_back();
  std::string path = rest.empty() ? "index.html" : rest.substr(1);
  const std::string origin(kPageOrigin);
  for (const auto& candidate :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    if (auto body = read(candidate)) {
      auto type = type_for(path, *body);
      return {200,
              type,
              {{"Content-Type", type}, {"Access-Control-Allow-Origin", origin}},
              std::move(*body)};
    }
  }
  std::string text = "asset not found: " + path;
  return {500,
          "text/plain",
          {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", origin}},
          {text.begin(), text.end()}};
}
