// The asset server's text handling and a whole request against the fixture
// page: the first line is a request address, the rest a file's bytes.
#include "assets/asset_content_type.h"
#include "assets/asset_path.h"
#include "assets/asset_server.h"
#include "assets/asset_utf8.h"
#include "fuzz_input.h"

namespace {

bool is_valid_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::string_view address = input.line();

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
  return 0;
}
