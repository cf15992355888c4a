#pragma once

#include <cstdint>
#include <span>

#include "app_config.h"
#include "support/result.h"

// Takes the square image of `size` pixels out of the bytes of an .ico file.
// The image must be stored uncompressed with 32 bits a pixel (BGRA).
Result<RgbaImage> decode_ico_image(std::span<const std::uint8_t> ico, std::uint32_t size);
