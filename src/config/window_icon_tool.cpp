// Build step: writes a C++ source that defines embedded_window_icon() with
// the 16-pixel image of an .ico file.
//   window_icon_tool <icon.ico> <output.cpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "ico_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_icon_tool <icon.ico> <output.cpp>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "window_icon_tool: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(in), {}};
  const Result<RgbaImage> image = decode_ico_image(ico, 16);
  if (!image) {
    std::fprintf(stderr, "window_icon_tool: %s: %s\n", argv[1], image.error().c_str());
    return 1;
  }

  std::ostringstream source;
  source << "// Generated from the 16-pixel image of " << argv[1] << "; do not edit.\n"
         << "#include \"window_icon.h\"\n\nnamespace {\nconstexpr std::uint8_t kPixels[] = {";
  for (std::size_t i = 0; i < image->rgba.size(); ++i) {
    source << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(image->rgba[i]) << ",";
  }
  source << "\n};\n}  // namespace\n\nRgbaImage embedded_window_icon() {\n  return {"
         << image->width << ", " << image->height
         << ", {std::begin(kPixels), std::end(kPixels)}};\n}\n";

  std::ofstream out(argv[2], std::ios::binary);
  out << source.str();
  if (!out.flush()) {
    std::fprintf(stderr, "window_icon_tool: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
