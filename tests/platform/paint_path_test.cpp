#include "paint_path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct RendererCase {
  const char* renderer;
  PaintPath expected;
};

class PaintPathByRenderer : public testing::TestWithParam<RendererCase> {};

TEST_P(PaintPathByRenderer, SoftwareRasterisersPaintFlat) {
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
                    RendererCase{"virgl (Mesa)", PaintPath::composited}));

TEST(PaintPath, WithoutOpenGlPaintsFlat) {
  EXPECT_EQ(choose_paint_path(Error{"no EGL display"}), PaintPath::flat);
}

}  // namespace
}  // namespace platform
