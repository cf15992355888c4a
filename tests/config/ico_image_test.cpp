#include "config/ico_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = v & 0xFF;
  out[at + 1] = (v >> 8) & 0xFF;
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  put16(out, at, v & 0xFFFF);
  put16(out, at + 2, v >> 16);
}

// A one-image .ico of 2x2 pixels, 32 bits, BGRA stored from the bottom row.
std::vector<std::uint8_t> tiny_ico() {
  std::vector<std::uint8_t> ico(6 + 16 + 40 + 16 + 8);
  put16(ico, 2, 1);
  put16(ico, 4, 1);
  ico[6] = 2;
  ico[7] = 2;
  put16(ico, 6 + 6, 32);
  put32(ico, 6 + 8, 40 + 16 + 8);
  put32(ico, 6 + 12, 22);
  put32(ico, 22, 40);
  put32(ico, 22 + 4, 2);
  put32(ico, 22 + 8, 4);
  put16(ico, 22 + 12, 1);
  put16(ico, 22 + 14, 32);
  const std::uint8_t bottom_then_top[] = {
      1,  2,  3,  4,  5,  6,  7,  8,   // bottom row, BGRA
      11, 12, 13, 14, 15, 16, 17, 18,  // top row
  };
  std::copy(std::begin(bottom_then_top), std::end(bottom_then_top), ico.begin() + 62);
  return ico;
}

TEST(IcoImage, TurnsBottomUpBgraIntoTopDownRgba) {
  const Result<RgbaImage> image = decode_ico_image(tiny_ico(), 2);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{13, 12, 11, 14, 17, 16, 15, 18,  //
                                                    3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(IcoImage, RefusesWhatItCannotRead) {
  struct Case {
    std::string_view what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    std::uint32_t size;
    std::string error;
  };
  const Case cases[] = {
      {"empty", [](auto& ico) { ico.clear(); }, 2, "icon file: not an icon file"},
      {"cursor", [](auto& ico) { put16(ico, 2, 2); }, 2, "icon file: not an icon file"},
      {"directory cut", [](auto& ico) { ico.resize(10); }, 2, "icon file: directory cut short"},
      {"no such size", [](auto&) {}, 16, "icon file: no 16-pixel image"},
      {"offset past end", [](auto& ico) { put32(ico, 6 + 12, 5000); }, 2,
       "icon file: image lies outside the file"},
      {"PNG inside", [](auto& ico) { put32(ico, 22, 0x474E5089); }, 2,
       "icon file: the 2-pixel image is not an uncompressed bitmap"},
      {"24-bit", [](auto& ico) { put16(ico, 22 + 14, 24); }, 2,
       "icon file: the 2-pixel image is not a 32-bit BGRA bitmap"},
      {"compressed", [](auto& ico) { put32(ico, 22 + 16, 3); }, 2,
       "icon file: the 2-pixel image is not a 32-bit BGRA bitmap"},
      {"pixels cut", [](auto& ico) { put32(ico, 6 + 8, 50); }, 2, "icon file: pixels cut short"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> ico = tiny_ico();
    c.spoil(ico);
    const Result<RgbaImage> image = decode_ico_image(ico, c.size);
    ASSERT_FALSE(image) << c.what;
    EXPECT_EQ(image.error(), c.error) << c.what;
  }
}

TEST(IcoImage, ProgramIconHoldsThe32BitImagesOfTheIconGroup) {
  const std::vector<std::uint8_t> ico = read_file(TALVO_ICON_DIR "/icon.ico");
  ASSERT_FALSE(ico.empty());
  for (std::uint32_t size : {16u, 32u, 48u}) {
    const Result<RgbaImage> image = decode_ico_image(ico, size);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->rgba.size(), std::size_t{size} * size * 4);
  }
}

}  // namespace
