#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"

// Data formats of the desktop tray protocols on the session bus.
namespace platform {

// Pixels as the item protocol carries them: ARGB32, each pixel's bytes in
// network order (A, R, G, B).
std::vector<std::uint8_t> argb32_network_order(const RgbaImage& image);

// A menu label with its underscores doubled: the menu protocol reads a single
// underscore as the mark of a mnemonic.
std::string menu_label(std::string_view text);

}  // namespace platform
