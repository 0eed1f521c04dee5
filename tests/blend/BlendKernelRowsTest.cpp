// The blend kernels' row driver: awkward geometry against a model that
// replays the row walk (the destination's alignment decides which pixels take
// the 1-pixel step), sources against guard pages, band splits, progress and
// cancel.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <climits>
#include <random>
#include <string>

#include "image/Exception.h"
#include "image/blend/BlendKernels.h"
#include "tests/blend/BlendKernelModel.h"
#include "tests/blend/BlendKernelTestSupport.h"
#include "tests/blend/BlendRowWalk.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

Rgba8 rgbaAt(const std::uint8_t* p, PixelType type) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    switch (type) {
    case PixelType::RGBA_U8: return rgbaOf<PixelType::RGBA_U8>(w);
    case PixelType::BGRA_U8: return rgbaOf<PixelType::BGRA_U8>(w);
    default: return rgbaOf<PixelType::ARGB_U8>(w);
    }
}

// The expected destination of one kernel call over `area`: the row walk
// replayed on the destination's addresses, each pixel from the 4-pixel model
// or the 1-pixel step. `b` and `s` hold the sources' pixels before the call.
template <PixelType T>
PixelGrid expectedRows(TestImage& dst, const PixelGrid& b, const PixelGrid& s, const Rect& area, std::int32_t mode,
                       float opacity) {
    PixelGrid want(dst, 4);
    const std::int32_t m = std::uint32_t(mode) - 1u < 40u ? mode : 0;
    const Rgba8 zero{0, 0, 0, 0};
    auto read = [&](const PixelGrid& g, std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = g.at(x, y);
        return p ? rgbaAt(p, T) : zero;
    };
    replayRowWalk(dst, b, s, area, mode,
                  [&](const PixelGrid& first, const PixelGrid& second, std::int32_t x, std::int32_t y, bool quad) {
                      const Rgba8 bp = read(first, x, y), sp = read(second, x, y);
                      const Rgba8 v = !quad && blendScalarStyle(m) ? KernelModel::scalarStep<T>(m, bp, sp, opacity)
                                                                   : KernelModel::quad(m, bp, sp, opacity);
                      std::memcpy(const_cast<std::uint8_t*>(want.at(x, y)), bytesOf<T>(v).data(), 4);
                  });
    return want;
}

// Rows starting at 16k + 4, 8, 12 and at odd addresses (every pixel through
// the 1-pixel step), padded rows that change the alignment from row to row,
// offset, partial, disjoint and empty sources, bottom-up rows, in place.
const Scenario kScenarios[] = {
    {"rows at 16k + 4", {{0, 0, 37, 5}, false, 0, 4}, {{0, 0, 37, 5}}, {{0, 0, 37, 5}}, {0, 0, 37, 5}, 0},
    {"rows at 16k + 8, unaligned top", {{0, 0, 37, 5}, false, 0, 8}, {{0, 0, 37, 5}, false, 0, 8},
     {{0, 0, 37, 5}, false, 0, 4}, {0, 0, 37, 5}, 0},
    {"rows at 16k + 12, aligned sources", {{0, 0, 37, 5}, false, 0, 12}, {{0, 0, 37, 5}, false, 0, 12},
     {{0, 0, 37, 5}, false, 0, 12}, {0, 0, 37, 5}, 0},
    {"odd destination", {{0, 0, 29, 4}, false, 0, 1}, {{0, 0, 29, 4}}, {{0, 0, 29, 4}}, {0, 0, 29, 4}, 0},
    {"padded rows, shifting alignment", {{-3, -2, 40, 9}, false, 4}, {{-5, -4, 38, 12}, false, 8},
     {{-3, -2, 41, 9}, false, 12, 4}, {-3, -2, 40, 9}, 0},
    {"top covers the right half", {{0, 0, 32, 6}}, {{0, 0, 32, 6}}, {{16, 0, 32, 6}}, {0, 0, 32, 6}, 0},
    {"offset partial sources", {{-7, -3, 30, 12}}, {{-9, -5, 20, 9}}, {{2, 1, 33, 14}}, {-6, -2, 29, 12}, 0},
    {"disjoint sources", {{0, 0, 24, 8}}, {{0, 0, 8, 4}}, {{12, 4, 24, 8}}, {0, 0, 24, 8}, 0},
    {"backdrop empty in one axis", {{0, 0, 21, 5}}, {{0, 2, 21, 2}}, {{0, 0, 21, 5}}, {0, 0, 21, 5}, 0},
    {"top empty in one axis", {{0, 0, 21, 5}}, {{0, 0, 21, 5}}, {{4, 0, 4, 5}}, {0, 0, 21, 5}, 0},
    {"bottom-up rows", {{-4, 3, 33, 14}, true, 4, 8}, {{-6, 2, 35, 12}, true, 12}, {{-4, 5, 31, 16}, false, 8, 4},
     {-4, 3, 33, 14}, 0},
    {"narrow area", {{0, 0, 3, 4}}, {{0, 0, 3, 4}}, {{0, 0, 3, 4}}, {0, 0, 3, 4}, 0},
    {"in place over the backdrop", {}, {{0, 0, 35, 7}, true, 4}, {{3, 2, 40, 7}}, {1, 0, 34, 7}, 1},
    {"in place over the top", {}, {{-2, 1, 27, 6}}, {{0, 0, 30, 9}, false, 8, 4}, {0, 0, 30, 9}, 2},
};

template <PixelType T> void checkScenario(IsaLevel level, const Scenario& sc, std::int32_t mode, float opacity) {
    SCOPED_TRACE(std::string(isaLevelName(level)) + ", " + sc.name + ", mode " + std::to_string(mode));
    BlendTest::checkScenario(
        T, 4, level, sc, mode, opacity, 77u + unsigned(mode),
        [&](TestImage& dst, const PixelGrid& b, const PixelGrid& s) {
            return expectedRows<T>(dst, b, s, sc.area, mode, opacity);
        },
        [](const std::uint8_t* p) { return rgbaAt(p, T); });
}

TEST(BlendKernelRows, GeometryAgainstTheReplayedRowWalk) {
    // Vector-style modes (one result on both steps) and scalar-style ones
    // (which step a pixel takes shows), Behind, and a mode outside the table.
    const std::int32_t modes[] = {0, 31, 15, 1, 26, 34, 35, 3, 41, -5};
    for (IsaLevel level : kernelBuilds())
        for (const Scenario& sc : kScenarios)
            for (std::int32_t mode : modes) {
                checkScenario<PixelType::RGBA_U8>(level, sc, mode, 0.7f);
                checkScenario<PixelType::ARGB_U8>(level, sc, mode, 0.45f);
                checkScenario<PixelType::BGRA_U8>(level, sc, mode, 0.55f);
            }
}

// ---------------------------------------------------------------------------
// Sources flush against inaccessible pages.
TEST(BlendKernelRows, SourcesAgainstGuardPages) {
    // Widths that leave 1 to 3 pixels after the last 4-pixel step, and
    // sources narrower than the area on both sides.
    for (IsaLevel level : kernelBuilds())
        for (bool bottomUp : {false, true})
            for (std::int32_t w : {13, 14, 15, 16}) {
                GuardedImage b({0, 0, w, 5}, bottomUp, 4), s({1, 0, w - 1, 5}, !bottomUp, 4);
                TestImage d(4, {{-2, 0, w + 3, 5}, false, 0, 4});
                for (std::int32_t mode = 0; mode <= 41; ++mode) {
                    Progress progress;
                    EXPECT_TRUE(blendEntries(level)->entries[int(PixelType::RGBA_U8)](
                        d.view, b.view, s.view, d.view.bounds, progress, mode, 0.8f));
                    EXPECT_TRUE(blendEntries(level)->entries[int(PixelType::ARGB_U8)](
                        d.view, s.view, b.view, d.view.bounds, progress, mode, 0.8f));
                    EXPECT_TRUE(blendEntries(level)->entries[int(PixelType::BGRA_U8)](
                        d.view, b.view, s.view, d.view.bounds, progress, mode, 0.6f));
                }
            }
    // BGRA_F32: 16-byte pixels (random bits: NaNs and infinities included).
    for (IsaLevel level : kernelBuilds())
        for (bool bottomUp : {false, true})
            for (std::int32_t w : {13, 14, 15, 16}) {
                GuardedImage b({0, 0, w, 5}, bottomUp, 16), s({1, 0, w - 1, 5}, !bottomUp, 16);
                for (int misalign : {0, 8}) {
                    TestImage d(16, {{-2, 0, w + 3, 5}, false, 0, misalign});
                    for (std::int32_t mode = 0; mode <= 41; ++mode) {
                        Progress progress;
                        EXPECT_TRUE(blendEntries(level)->entries[int(PixelType::BGRA_F32)](
                            d.view, b.view, s.view, d.view.bounds, progress, mode, 0.8f));
                    }
                }
            }
}

// ---------------------------------------------------------------------------
// Progress, cancel and bands.

TEST(BlendKernelRows, ProgressEveryThirtyTwoRows) {
    for (IsaLevel level : kernelBuilds()) {
        TestImage d(4, {{0, 0, 9, 64}}), src(4, {{0, 0, 9, 64}});
        std::mt19937 rng(3);
        src.fillRandom(rng, false);
        EXPECT_EQ(progressReports(blendEntries(level)->entries[int(PixelType::RGBA_U8)], d, src, src, {0, 0, 9, 64}, 2),
                  (ProgressReports{{0, 64}, {32, 64}}));
        TestImage tall(4, {{0, 0, 9, 100}});
        EXPECT_EQ(progressReports(blendEntries(level)->entries[int(PixelType::BGRA_U8)], tall, tall, tall,
                                  {0, 0, 9, 100}, 15),
                  (ProgressReports{{0, 100}, {32, 100}, {64, 100}, {96, 100}}));
        checkProgressWithoutColumnsOrRows(blendEntries(level)->entries[int(PixelType::ARGB_U8)], d, src);
    }
}

TEST(BlendKernelRows, CancelLeavesTheFinishedRowsWritten) {
    for (PixelType type : {PixelType::RGBA_U8, PixelType::BGRA_U8})
        for (IsaLevel level : kernelBuilds())
            for (int cancelAt : {1, 2})
                ASSERT_NO_FATAL_FAILURE(
                    checkCancelLeavesTheFinishedRows(blendEntries(level)->entries[int(type)], 4, 31, cancelAt, level));
}

TEST(BlendKernelRows, BandsGiveTheWholeAreasBytes) {
    std::mt19937 rng(5);
    TestImage b(4, {{0, 0, 27, 40}, false, 4}), s(4, {{2, 1, 27, 38}}), whole(4, {{0, 0, 27, 40}, false, 0, 4});
    b.fillRandom(rng, false);
    s.fillRandom(rng, false);
    for (PixelType type : {PixelType::RGBA_U8, PixelType::BGRA_U8})
        for (IsaLevel level : kernelBuilds())
            for (std::int32_t mode : {0, 15, 31}) {
                TestImage banded(4, {{0, 0, 27, 40}, false, 0, 4});
                checkBandsGiveTheWholeAreasBytes(blendEntries(level)->entries[int(type)], whole, banded, b, s, mode);
            }
}

// ---------------------------------------------------------------------------
// ---------------------------------------------------------------------------
// Coordinates and row distances at the limits of their types, one pixel type
// per sample size: a result never depends on where the area lies, so the far
// call must write the bytes of the same call at the origin. Several modes,
// vector and scalar style, every build.

const PixelType kOnePerSampleSize[] = {PixelType::RGBA_U8, PixelType::RGBA_U16, PixelType::RGBA_F32};
const std::int32_t kFarModes[] = {0, 15, 26, 31};

// Views of w × h pixels at `origin`, rows `rowBytes` apart (the pointers are
// those of the view's first row); the top's bounds leave out its first
// `topSkip` columns, which read the zero pixel.
struct FarViews {
    std::uint8_t *d, *b, *s;
    std::int64_t rowBytes;
};
void blendViews(IsaLevel level, PixelType type, const FarViews& v, std::int32_t x0, std::int32_t y0, std::int32_t w,
                std::int32_t h, std::int32_t topSkip, std::int32_t mode) {
    const auto z = std::int64_t(pixelSize(type));
    ImageView dv, bv, sv;
    dv.bounds = bv.bounds = {x0, y0, x0 + w, y0 + h};
    sv.bounds = {x0 + topSkip, y0, x0 + w, y0 + h};
    dv.rowBytes = bv.rowBytes = sv.rowBytes = v.rowBytes;
    dv.pixels = v.d;
    bv.pixels = v.b;
    sv.pixels = v.s + topSkip * z;
    Progress progress;
    ASSERT_TRUE(blendEntries(level)->entries[int(type)](dv, bv, sv, dv.bounds, progress, mode, 0.7f));
}

// The origin run: the same sources at (0, 0) in compact rows; the
// destination rows it writes.
std::vector<std::vector<std::uint8_t>> atOrigin(IsaLevel level, PixelType type, const FarViews& far, std::int32_t w,
                                                std::int32_t h, std::int32_t topSkip, std::int32_t mode) {
    const auto z = std::int64_t(pixelSize(type));
    const std::int64_t row = (w * z + 15) / 16 * 16;
    RowBuffer d(row * h, 0), b(row * h, 0), s(row * h, 0);
    for (std::int32_t y = 0; y < h; ++y) {
        std::memcpy(b.data() + y * row, far.b + y * far.rowBytes, std::size_t(w * z));
        std::memcpy(s.data() + y * row, far.s + y * far.rowBytes, std::size_t(w * z));
    }
    blendViews(level, type, {d.data(), b.data(), s.data(), row}, 0, 0, w, h, topSkip, mode);
    std::vector<std::vector<std::uint8_t>> out(std::size_t(h), std::vector<std::uint8_t>(std::size_t(w * z)));
    for (std::int32_t y = 0; y < h; ++y) std::memcpy(out[std::size_t(y)].data(), d.data() + y * row, out[0].size());
    return out;
}

void fillRandom(std::mt19937& rng, std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(rng());
}

// Areas whose right and bottom edges are INT_MAX, where x + 3 and the other
// coordinate sums would overflow in 32 bits: eleven columns (4-pixel runs and
// 1-pixel steps on both sides, the top's first three columns outside its
// bounds), and two and one columns (x + 3 past INT_MAX at the run test); two
// rows.
TEST(BlendKernelRows, AreasEndingAtIntMax) {
    constexpr std::int32_t h = 2;
    std::mt19937 rng(99);
    for (auto [w, skip] : {std::pair<std::int32_t, std::int32_t>{11, 3}, {2, 0}, {1, 0}}) {
        for (PixelType type : kOnePerSampleSize) {
            const auto z = std::int64_t(pixelSize(type));
            const std::int64_t row = 16 * 16;
            RowBuffer d(row * h, 0), b(row * h, 0), s(row * h, 0);
            fillRandom(rng, b.data(), std::size_t(row * h));
            fillRandom(rng, s.data(), std::size_t(row * h));
            const FarViews far{d.data(), b.data(), s.data(), row};
            for (IsaLevel level : kernelBuilds())
                for (std::int32_t mode : kFarModes) {
                    std::memset(d.data(), 0, std::size_t(row * h));
                    blendViews(level, type, far, INT_MAX - w, INT_MAX - h, w, h, skip, mode);
                    const auto want = atOrigin(level, type, far, w, h, skip, mode);
                    for (std::int32_t y = 0; y < h; ++y)
                        EXPECT_EQ(std::memcmp(d.data() + y * row, want[std::size_t(y)].data(), std::size_t(w * z)), 0)
                            << "type " << int(type) << ", " << isaLevelName(level) << ", mode " << mode << ", row " << y;
                }
        }
    }
}

// Rows more than 2^31 bytes apart, downwards and upwards (negative row
// bytes): a sparse mapping of which only the two rows' pages are touched.
TEST(BlendKernelRows, RowDistancesBeyondTwoGigabytes) {
    constexpr std::int32_t w = 12, h = 2;
    const std::int64_t rowBytes = (std::int64_t(1) << 31) + 64;
    const std::size_t mapped = std::size_t(rowBytes) + 4096;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "no sparse mapping of " << mapped << " bytes";
    auto* base = static_cast<std::uint8_t*>(map);
    std::mt19937 rng(7);
    for (PixelType type : kOnePerSampleSize) {
        const auto z = std::int64_t(pixelSize(type));
        // Backdrop, top and destination side by side in each row.
        for (std::int64_t y : {std::int64_t(0), rowBytes}) fillRandom(rng, base + y, 512);
        for (std::int64_t sign : {1, -1}) {
            std::uint8_t* first = sign > 0 ? base : base + rowBytes;
            const FarViews far{first + 512, first, first + 256, sign * rowBytes};
            for (IsaLevel level : kernelBuilds())
                for (std::int32_t mode : kFarModes) {
                    for (std::int64_t y : {std::int64_t(0), rowBytes}) std::memset(base + y + 512, 0, 256);
                    blendViews(level, type, far, -5, 100, w, h, 1, mode);
                    const auto want = atOrigin(level, type, far, w, h, 1, mode);
                    for (std::int32_t y = 0; y < h; ++y)
                        EXPECT_EQ(std::memcmp(far.d + y * far.rowBytes, want[std::size_t(y)].data(), std::size_t(w * z)),
                                  0)
                            << "type " << int(type) << ", " << isaLevelName(level) << ", mode " << mode << ", row " << y
                            << ", row bytes " << far.rowBytes;
                }
        }
    }
    munmap(map, mapped);
}

// The library-only types have kernels but no portable path: where no build
// may run (the portable path forced), a band fails with OV::Exception and
// writes nothing, never a silent success.
TEST(BlendKernelRows, LibraryOnlyTypesWithoutABuildFail) {
    for (auto [type, z] : {std::pair{PixelType::BGRA_U8, std::size_t(4)}, {PixelType::BGRA_F32, std::size_t(16)}}) {
        std::mt19937 rng(17);
        TestImage b(z, {{0, 0, 9, 3}}), s(z, {{0, 0, 9, 3}}), d(z, {{0, 0, 9, 3}});
        b.fillRandom(rng, z == 16);
        s.fillRandom(rng, z == 16);
        d.fillRandom(rng, z == 16);
        const auto before = d.bytes();
        Progress progress;
        setCpuFeatureOverride(0);  // the portable path forced
        for (std::int32_t mode : {0, 15, 41}) {
            try {
                blendBand(type, d.view, b.view, s.view, {0, 0, 9, 3}, progress, mode, 1.0f);
                ADD_FAILURE() << "type " << int(type) << " without a build reported success, mode " << mode;
            } catch (const OV::Exception& e) {
                EXPECT_NE(std::string(e.what()).find("no portable blend path"), std::string::npos) << e.what();
            }
        }
        clearCpuFeatureOverride();
        EXPECT_EQ(d.bytes(), before);
        // The same band renders in a build the processor has.
        if (!kernelBuilds().empty()) {
            EXPECT_EQ(blendBand(type, d.view, b.view, s.view, {0, 0, 9, 3}, progress, 0, 1.0f, hardwareCpuFeatures(),
                                blendEntryBlocks()),
                      kernelBuilds().back());
        }
    }
}

}  // namespace
}  // namespace OV::Image
