// The configuration's parsers: the first byte chooses the version, the address
// or the icon parser (and the icon size); the rest is their text or bytes.
#include "config/http_address.h"
#include "config/ico_image.h"
#include "config/semantic_version.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t choice = input.byte();
  switch (choice % 3) {
    case 0:
      if (auto version = parse_semantic_version(input.rest())) {
        const auto again = parse_semantic_version(to_string(*version));
        require(again && *again == *version);
      }
      break;
    case 1:
      if (auto address = parse_http_address(input.rest())) {
        require(address->scheme == "http" || address->scheme == "https");
        require(address->path.starts_with("/") && address->port != 0);
      }
      break;
    default:
      if (auto image = decode_ico_image(input.rest_bytes(), choice / 3)) {
        require(image->width == choice / 3 && image->height == choice / 3);
        require(image->rgba.size() == std::size_t{4} * image->width * image->height);
      }
  }
  return 0;
}
