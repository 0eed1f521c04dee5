// A small run of the 15-bit blend kernels through the band entry with the
// build the processor and VEXEL_CPU_MASK select, against the model: the qemu
// runs force the SSE2 build on a processor without SSSE3 and the SSSE3
// build on one without SSE4.1, and the portable path, which these types do
// not have, with every build masked off. About 12,000 pixels a type.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "image/Exception.h"
#include "image/blend/BlendEntries.h"
#include "image/blend/BlendKernels.h"
#include "tests/blend/BlendKernelModelU15.h"
#include "tests/blend/BlendKernelU15TestSupport.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

constexpr std::int32_t kW = 37;

TEST(BlendKernelU15Smoke, SelectedBuildAgainstTheModel) {
    const IsaLevel selected = selectIsaLevel(cpuFeatures());
    for (PixelType t : kU15Types)
        for (std::int32_t mode = 0; mode <= 41; ++mode) {
            SCOPED_TRACE(std::string(u15Name(t)) + ", " + isaLevelName(selected) + ", mode " + std::to_string(mode));
            std::mt19937 rng(500u + unsigned(mode));
            // The top layer starts one column in, so both steps run.
            TestImage b(8, {{0, 0, kW, 8}}), s(8, {{1, 0, kW, 8}}), d(8, {{0, 0, kW, 8}, false, 0, 8});
            b.fillRandom(rng, false);
            s.fillRandom(rng, false);
            const PixelGrid bg(b, 8), sg(s, 8);
            const float opacity = 0.75f;
            Progress progress;
            if (selected == IsaLevel::Portable) {
                const auto before = d.bytes();
                EXPECT_THROW(blendBand(t, d.view, b.view, s.view, d.view.bounds, progress, mode, opacity),
                             OV::Exception);
                EXPECT_EQ(d.bytes(), before);
                continue;
            }
            resetBlendBandRuns();
            ASSERT_EQ(blendBand(t, d.view, b.view, s.view, d.view.bounds, progress, mode, opacity), selected);
            EXPECT_EQ(blendBandRuns(selected), 1u);
            const std::int32_t m = std::uint32_t(mode) - 1u < 40u ? mode : 0;
            for (std::int32_t y = 0; y < 8; ++y) {
                // The row walk: column 0 (outside the top) and the alignment
                // head take the 1-pixel step, then 4-pixel steps, then the tail.
                std::int32_t quadFrom = 1;
                while (quadFrom < kW && reinterpret_cast<std::uintptr_t>(d.at(quadFrom, y)) % 16 != 0) ++quadFrom;
                const std::int32_t quadTo = quadFrom + (kW - quadFrom) / 4 * 4;
                for (std::int32_t x = 0; x < kW; ++x) {
                    const std::uint8_t* bp = bg.at(x, y);
                    const std::uint8_t* sp = sg.at(x, y);
                    Px16 bv = px16At(t, bp), sv = sp ? px16At(t, sp) : Px16{0, 0, 0, 0};
                    if (mode == 41) std::swap(bv, sv);
                    const bool pixel = x < quadFrom || x >= quadTo;
                    const Px16 want = pixel && blendScalarStyle(m)
                                          ? KernelModelU15::scalarStep(t, m, bv, sv, opacity)
                                          : KernelModelU15::quad(m, bv, sv, opacity, selected);
                    ASSERT_EQ(px16At(t, d.at(x, y)), want) << "at " << x << ", " << y;
                }
            }
        }
}

}  // namespace
}  // namespace OV::Image
