#include "platform/gtk/webkit/paint_path.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace platform {
namespace {

struct RendererCase {
  const char* renderer;
  PaintPath expected;
};

std::ostream& operator<<(std::ostream& out, const RendererCase& c) { return out << c.renderer; }

// The renderer's letters and digits, so each case is named after what it tests.
std::string case_name(const testing::TestParamInfo<RendererCase>& info) {
  std::string name;
  for (const char* c = info.param.renderer; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

class PaintPathByRenderer : public testing::TestWithParam<RendererCase> {};

TEST_P(PaintPathByRenderer, OnlySoftwareRasterisersPaintFlat) {
  EXPECT_EQ(choose_paint_path(std::string(GetParam().renderer)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, PaintPathByRenderer,
    testing::Values(RendererCase{"llvmpipe (LLVM 15.0.6, 256 bits)", PaintPath::flat},
                    RendererCase{"softpipe", PaintPath::flat},
                    RendererCase{"Mesa OffScreen / Software Rasterizer", PaintPath::flat},
                    RendererCase{"Google SwiftShader", PaintPath::flat},
                    RendererCase{"ANGLE (Microsoft Basic Render Driver)", PaintPath::flat},
                    RendererCase{"LLVMPIPE", PaintPath::flat},
                    RendererCase{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", PaintPath::composited},
                    RendererCase{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)",
                                 PaintPath::composited},
                    RendererCase{"NVIDIA GeForce GTX 1060/PCIe/SSE2", PaintPath::composited},
                    RendererCase{"virgl (Mesa)", PaintPath::composited}),
    case_name);

TEST(PaintPath, WithoutOpenGlPaintsFlat) {
  EXPECT_EQ(choose_paint_path(Error{"no EGL display"}), PaintPath::flat);
}

}  // namespace
}  // namespace platform
