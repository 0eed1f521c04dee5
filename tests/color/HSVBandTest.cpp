// The per-band choice of build (CPU mask, override, test hook) and the
// band's guards: unknown type, band outside the destination or the source.
#include <gtest/gtest.h>

#include <random>

#include "HSVTestSupport.h"
#include "image/Exception.h"

namespace OV::Image {
namespace {

using namespace hsvtest;

// Keeps whatever restriction the environment put on the mask (qemu runs
// force a lower build through it) and restores it afterwards.
class HsvBand : public ::testing::Test {
protected:
    void SetUp() override { available_ = cpuFeatures(); }
    void TearDown() override { setCpuFeatureOverride(available_); }
    CpuFeatures available_ = 0;
};

TEST_F(HsvBand, ForcedMasksRouteToTheExpectedBuild) {
    const Rect bounds{0, 0, 21, 3};
    const HsvccParams p{0.2f, 0.6f, 0.9f};
    std::mt19937 rng(4);
    for (PixelType t : kAllTypes) {
        TestImage src(t, bounds, 0, 0, false);
        src.fillRandom(rng, false);
        for (CpuFeatures mask : {CpuFeatures(0), CpuFeatures(0x40), CpuFeatures(0x140), CpuFeatures(0x540)}) {
            SCOPED_TRACE(std::string(typeName(t)) + " mask " + std::to_string(mask));
            const IsaLevel expected = selectIsaLevel(mask & available_);
            setCpuFeatureOverride(mask & available_);
            resetHsvccBandRuns();
            TestImage dst(t, bounds, 0, 0, false), want(t, bounds, 0, 0, false);
            Progress quiet;
            EXPECT_EQ(expected, hsvccBand(t, dst.view(), src.view(), bounds, quiet, p));
            for (IsaLevel level : kAllBuilds) EXPECT_EQ(level == expected ? 1u : 0u, hsvccBandRuns(level));
            runBuild(t, expected, want.view(), src.view(), bounds, p);
            EXPECT_TRUE(dst.region() == want.region());
        }
    }
}

TEST_F(HsvBand, ExplicitFeaturesChooseTheHighestBuildTheProcessorHas) {
    const Rect bounds{0, 0, 4, 1};
    TestImage src(PixelType::RGBA_U8, bounds, 0, 0, false), dst(PixelType::RGBA_U8, bounds, 0, 0, false);
    Progress quiet;
    const HsvccParams p{0, 0, 1};
    struct Case {
        CpuFeatures features;
        IsaLevel level;
    };
    for (const Case& c : {Case{0x540, IsaLevel::SSE4_1}, Case{0x440, IsaLevel::SSE4_1}, Case{0x140, IsaLevel::SSSE3},
                          Case{0x40, IsaLevel::SSE2}, Case{0, IsaLevel::Portable}, Case{0x100, IsaLevel::SSSE3}}) {
        // A build the processor lacks is never run, whatever the mask offers:
        // on an emulated processor the masks above it must still work.
        const CpuFeatures hardware = hardwareCpuFeatures();
        const IsaLevel expected =
            (c.features & hardware) == c.features ? c.level : selectIsaLevel(c.features & hardware);
        EXPECT_EQ(expected, hsvccBand(PixelType::RGBA_U8, dst.view(), src.view(), bounds, quiet, p, c.features))
            << "features " << c.features;
    }
}

TEST_F(HsvBand, BadInputThrowsAndWritesNothing) {
    const Rect bounds{0, 0, 8, 4};
    TestImage src(PixelType::RGBA_U8, bounds, 0, 0, false), dst(PixelType::RGBA_U8, bounds, 0, 0, false);
    dst.fillBytes(0x77);
    Progress quiet;
    const HsvccParams p{0, 0, 1};
    EXPECT_THROW(hsvccBand(static_cast<PixelType>(12), dst.view(), src.view(), bounds, quiet, p), Exception);
    EXPECT_THROW(hsvccBand(static_cast<PixelType>(-1), dst.view(), src.view(), bounds, quiet, p), Exception);
    EXPECT_THROW(hsvccBand(PixelType::RGBA_U8, dst.view(), src.view(), Rect{0, 0, 9, 4}, quiet, p), Exception);
    EXPECT_THROW(hsvccBand(PixelType::RGBA_U8, dst.view(), src.view(), Rect{0, -1, 8, 2}, quiet, p), Exception);
    ImageView noPixels = dst.view();
    noPixels.pixels = nullptr;
    EXPECT_THROW(hsvccBand(PixelType::RGBA_U8, noPixels, src.view(), bounds, quiet, p), Exception);
    for (std::uint8_t b : dst.region()) ASSERT_EQ(0x77, b);
}

// A band reaching past a smaller source: the source part is corrected, the
// rest reads as the zero pixel, and no byte past the source is ever read.
TEST_F(HsvBand, PartOutsideTheSourceGetsTheCorrectedZeroPixel) {
    std::mt19937 rng(6);
    for (PixelType t : kAllTypes) {
        SCOPED_TRACE(typeName(t));
        const Rect band{0, 0, 12, 6};
        const Rect inner{3, 1, 9, 4};
        TestImage src(t, inner, 0, 0, false), dst(t, band, 0, 0, false), want(t, band, 0, 0, false);
        src.fillRandom(rng, false);
        dst.fillBytes(0x11);
        want.fillBytes(0x11);
        const HsvccParams p{0.3f, 0.5f, 0.8f};
        Progress quiet;
        hsvccBand(t, dst.view(), src.view(), band, quiet, p);
        // Expected: the build that ran on the inner part, zeros elsewhere.
        modelRows(t, selectIsaLevel(cpuFeatures()), want, src, inner, p);
        for (int y = band.y0; y < band.y1; ++y)
            for (int x = band.x0; x < band.x1; ++x)
                if (!(x >= inner.x0 && x < inner.x1 && y >= inner.y0 && y < inner.y1))
                    for (int c = 0; c < 4; ++c) setSample(t, want.at(x, y), c, 0.0);
        EXPECT_TRUE(dst.region() == want.region());
        // A source with no pixels at all: every pixel is the corrected zero pixel.
        ImageView none;
        hsvccBand(t, dst.view(), none, band, quiet, p);
        for (int y = band.y0; y < band.y1; ++y)
            for (int x = band.x0; x < band.x1; ++x)
                for (int c = 0; c < 4; ++c) ASSERT_EQ(0.0, sampleValue(t, dst.at(x, y), c));
    }
}

}  // namespace
}  // namespace OV::Image
