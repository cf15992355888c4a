// The asset server's text handling and a whole request against the fixture
// page: the first line is a request address, the second its Range header,
// the rest a file's bytes.
#include <algorithm>
#include <charconv>

#include "assets/asset_content_type.h"
#include "assets/asset_path.h"
#include "assets/asset_server.h"
#include "assets/asset_utf8.h"
#include "fuzz_input.h"

namespace {

bool is_valid_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

std::string_view header(const AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return {};
}

// A range's answer holds the whole answer's bytes from where its
// Content-Range says, and no more than it says.
void require_part_of(const AssetResponse& part, const AssetResponse& whole) {
  const auto all = whole.body.view();
  const auto got = part.body.view();
  if (part.status == 416) {
    require(got.empty() &&
            header(part, "Content-Range") == "bytes */" + std::to_string(all.size()));
    return;
  }
  if (part.status != 206) {
    require(std::ranges::equal(got, all));
    return;
  }
  const std::string_view range = header(part, "Content-Range");
  std::size_t first = 0;
  require(range.starts_with("bytes ") &&
          std::from_chars(range.data() + 6, range.data() + range.size(), first).ec == std::errc{});
  require(!got.empty() && first + got.size() <= all.size());
  require(std::ranges::equal(got, all.subspan(first, got.size())));
  require(header(part, "Content-Length") == std::to_string(got.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::string_view address = input.line();
  const std::string_view range = input.line();

  const std::string repaired = to_valid_utf8(input.rest());
  require(is_valid_utf8(repaired));

  const std::string decoded = percent_decode(address);
  require(is_valid_utf8(decoded));
  const std::string key = asset_key(address);
  require(key.starts_with("/") && key.find("//") == std::string::npos);
  require(asset_key(key) == key);
  require(!content_type_for(input.rest_bytes(), address).empty());

  const AssetResponse response = serve_asset(address);
  require(response.status == 200 || response.status == 500);
  require(!response.content_type.empty());
  const AssetResponse part = serve_asset(address, range);
  require(part.status == response.status ||
          (response.status == 200 && (part.status == 206 || part.status == 416)));
  require_part_of(part, response);
  return 0;
}
