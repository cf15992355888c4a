#include "sni_format.h"

namespace platform {

std::vector<std::uint8_t> argb32_network_order(const RgbaImage& image) {
  std::vector<std::uint8_t> argb;
  argb.reserve(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    argb.insert(argb.end(),
                {image.rgba[i + 3], image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
  }
  return argb;
}

std::string menu_label(std::string_view text) {
  std::string label;
  for (char c : text) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

}  // namespace platform
