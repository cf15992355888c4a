#include "ico_image.h"

#include <string>

namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kBitmapHeaderSize = 40;

std::uint32_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8);
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return read_u16(bytes, at) | (read_u16(bytes, at + 2) << 16);
}

Error fail(const std::string& what) { return Error{"icon file: " + what}; }

}  // namespace

Result<RgbaImage> decode_ico_image(std::span<const std::uint8_t> ico, std::uint32_t size) {
  if (ico.size() < kDirectorySize || read_u16(ico, 0) != 0 || read_u16(ico, 2) != 1) {
    return fail("not an icon file");
  }
  const std::uint32_t count = read_u16(ico, 4);
  if (ico.size() < kDirectorySize + count * kEntrySize) return fail("directory cut short");

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = kDirectorySize + i * kEntrySize;
    // A stored width or height of 0 means 256.
    const std::uint32_t width = ico[entry] == 0 ? 256 : ico[entry];
    const std::uint32_t height = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
    if (width != size || height != size) continue;

    const std::size_t length = read_u32(ico, entry + 8);
    const std::size_t offset = read_u32(ico, entry + 12);
    if (offset > ico.size() || length > ico.size() - offset)
      return fail("image lies outside the file");
    const std::span<const std::uint8_t> image = ico.subspan(offset, length);
    if (image.size() < kBitmapHeaderSize || read_u32(image, 0) != kBitmapHeaderSize) {
      return fail("the " + std::to_string(size) + "-pixel image is not an uncompressed bitmap");
    }
    const std::uint32_t bits = read_u16(image, 14);
    const std::uint32_t compression = read_u32(image, 16);
    if (read_u32(image, 4) != size || read_u32(image, 8) != 2 * size || bits != 32 ||
        compression != 0) {
      return fail("the " + std::to_string(size) + "-pixel image is not a 32-bit BGRA bitmap");
    }
    const std::size_t row_bytes = std::size_t{size} * 4;
    if (image.size() < kBitmapHeaderSize + row_bytes * size) return fail("pixels cut short");

    RgbaImage out{size, size, std::vector<std::uint8_t>(row_bytes * size)};
    // The bitmap stores its rows from the bottom.
    for (std::uint32_t row = 0; row < size; ++row) {
      const std::size_t from = kBitmapHeaderSize + (size - 1 - row) * row_bytes;
      for (std::size_t px = 0; px < row_bytes; px += 4) {
        std::uint8_t* to = &out.rgba[row * row_bytes + px];
        to[0] = image[from + px + 2];
        to[1] = image[from + px + 1];
        to[2] = image[from + px + 0];
        to[3] = image[from + px + 3];
      }
    }
    return out;
  }
  return fail("no " + std::to_string(size) + "-pixel image");
}
