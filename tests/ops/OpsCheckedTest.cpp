// The checked calls refuse what the entries take on trust, writing nothing;
// the walks stay inside small sources under guard pages and form no offset
// they do not use.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "tests/ops/OpsTestSupport.h"

namespace OV::Image::opstest {
namespace {

class OpsChecked : public testing::TestWithParam<Op> {};

TEST_P(OpsChecked, RefusesBadInputAndWritesNothing) {
    const Op op = GetParam();
    std::mt19937 rng(11);
    const OpParams p;
    const PixelType t = PixelType::BGRA_U16;
    const Rect bounds{0, 0, 8, 6};
    std::vector<TestImage> images;
    for (int i = 0; i < sourceCount(op); ++i) {
        images.emplace_back(t, bounds, 0, 0, false);
        images.back().fillRandom(rng);
    }
    std::vector<ImageView> views;
    for (const TestImage& s : images) views.push_back(s.view());
    TestImage dst(t, bounds);
    const std::vector<std::uint8_t> before = dst.storage();

    // Each case spoils the destination's or a source's view.
    struct Bad {
        std::string what;
        PixelType type;
        Rect area;
        std::function<void(ImageView& dst, std::vector<ImageView>& src)> spoil;
    };
    const auto keep = [](ImageView&, std::vector<ImageView>&) {};
    // A row distance of 2^62 puts the area's last row at 2^64 bytes (either
    // sign); with one of 2^63 - 9 the area's one row begins at byte 2^63 - 1
    // (its first pixel is one pixel in) and ends past it.
    const std::int64_t huge = std::int64_t(1) << 62, top = std::numeric_limits<std::int64_t>::max() - 8;
    std::vector<Bad> bad = {
        {"type 12", static_cast<PixelType>(12), {1, 1, 3, 3}, keep},
        {"type -1", static_cast<PixelType>(-1), {1, 1, 3, 3}, keep},
        {"area left of the destination", t, {-1, 1, 3, 3}, keep},
        {"area below the destination", t, {1, 1, 3, 7}, keep},
        {"null destination pixels", t, {1, 1, 2, 2}, [](ImageView& d, auto&) { d.pixels = nullptr; }},
        {"destination rows past 2^63 bytes", t, {1, 1, 3, 5}, [huge](ImageView& d, auto&) { d.rowBytes = huge; }},
        {"destination rows before -2^63 bytes", t, {1, 1, 3, 5}, [huge](ImageView& d, auto&) { d.rowBytes = -huge; }},
        {"destination row ending past 2^63 bytes", t, {1, 1, 3, 2}, [top](ImageView& d, auto&) { d.rowBytes = top; }},
    };
    for (int i = 0; i < sourceCount(op); ++i) {
        const std::string n = " (source " + std::to_string(i) + ")";
        bad.push_back({"null source pixels" + n, t, {1, 1, 3, 3}, [i](auto&, auto& v) { v[i].pixels = nullptr; }});
        // A median source is refused whole; the others over the area's rows.
        bad.push_back({"source rows past 2^63 bytes" + n, t, {1, 1, 3, 5},
                       [i, huge](auto&, auto& v) { v[i].rowBytes = huge; }});
        if (isMedian(op)) {
            bad.push_back({"empty median source" + n, t, {1, 1, 3, 3},
                           [i](auto&, auto& v) { v[i].bounds = Rect{2, 2, 2, 5}; }});
            bad.push_back({"inverted median source" + n, t, {1, 1, 3, 3},
                           [i](auto&, auto& v) { v[i].bounds = Rect{4, 3, 2, 5}; }});
        } else {
            bad.push_back({"area outside a source" + n, t, {1, 1, 5, 5},
                           [i](auto&, auto& v) { v[i].bounds = Rect{1, 1, 4, 5}; }});
            bad.push_back({"source row ending past 2^63 bytes" + n, t, {1, 1, 3, 2},
                           [i, top](auto&, auto& v) { v[i].rowBytes = top; }});
        }
    }
    for (const Bad& c : bad) {
        std::vector<ImageView> v = views;
        ImageView d = dst.view();
        c.spoil(d, v);
        RecordingProgress progress;
        EXPECT_FALSE(runChecked(op, c.type, d, v.data(), c.area, progress, p)) << opName(op) << ": " << c.what;
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_EQ(dst.storage(), before) << opName(op) << ": " << c.what;
    }
    Progress quiet;

    // Good input: the selected build's result.
    const IsaLevel build = op == Op::SolidFill ? IsaLevel::SSE2 : ops::selectedBuild();
    TestImage want(t, bounds);
    std::vector<const TestImage*> srcs;
    for (const TestImage& s : images) srcs.push_back(&s);
    modelArea(op, build, want, srcs, Rect{1, 1, 7, 5}, p);
    EXPECT_TRUE(runChecked(op, t, dst.view(), views.data(), Rect{1, 1, 7, 5}, quiet, p));
    EXPECT_EQ(dst.storage(), want.storage()) << opName(op);
}

// The median operations refuse a destination that shares memory with a source.
class OpsOverlap : public testing::TestWithParam<Op> {};
TEST_P(OpsOverlap, MediansRefuseOverlap) {
    const Op op = GetParam();
    std::mt19937 rng(12);
    const OpParams p;
    const PixelType t = PixelType::RGBA_U8;
    const Rect bounds{0, 0, 10, 10};
    for (int alias = 0; alias < sourceCount(op); ++alias) {
        std::vector<TestImage> images;
        for (int i = 0; i < sourceCount(op); ++i) {
            images.emplace_back(t, bounds);
            images.back().fillRandom(rng);
        }
        std::vector<ImageView> views;
        for (const TestImage& s : images) views.push_back(s.view());
        const std::vector<std::uint8_t> before = images[alias].storage();
        Progress quiet;
        // The same view, a view of the lower half, and one shifted by a pixel.
        ImageView same = views[alias];
        ImageView lower = views[alias];
        lower.bounds = Rect{0, 5, 10, 10};
        lower.pixels += 5 * lower.rowBytes;
        ImageView shifted = views[alias];
        shifted.pixels += 4;
        for (const ImageView& d : {same, lower, shifted}) {
            EXPECT_FALSE(runChecked(op, t, d, views.data(), Rect{d.bounds.x0, d.bounds.y0, 3, d.bounds.y0 + 2}, quiet, p))
                << opName(op) << " source " << alias;
            EXPECT_EQ(images[alias].storage(), before);
        }
        // Separate memory is fine, even with the same coordinates.
        TestImage other(t, bounds);
        EXPECT_TRUE(runChecked(op, t, other.view(), views.data(), Rect{0, 0, 10, 10}, quiet, p));
    }
}

// Accepted calls whose views could not address every row they name: a row
// distance of 2^62 makes the third row's offset 2^63. The walks form offsets
// only for pixels they touch, so these calls are sound (the sanitizer build
// stops on any overflow) and write exactly what they should.
constexpr std::int64_t kHugeRowBytes = std::int64_t(1) << 62;

// An area with rows but no columns: every operation answers true, writes
// nothing and reports its 40 rows, with views that name rows at 2^62 bytes.
TEST_P(OpsChecked, AreaWithoutColumnsAddressesNothing) {
    const Op op = GetParam();
    std::mt19937 rng(20);
    const OpParams p;
    const PixelType t = PixelType::RGBA_U16;
    const Rect bounds{0, 0, 6, 2}, area{3, 0, 3, 40};
    std::vector<TestImage> images;
    std::vector<ImageView> views;
    for (int i = 0; i < sourceCount(op); ++i) {
        images.emplace_back(t, bounds);
        images.back().fillRandom(rng);
    }
    for (const TestImage& s : images) {
        views.push_back(s.view());
        views.back().rowBytes = kHugeRowBytes;
    }
    TestImage dst(t, bounds);
    const std::vector<std::uint8_t> before = dst.storage();
    ImageView d = dst.view();
    d.rowBytes = kHugeRowBytes;
    const std::vector<std::pair<std::int64_t, std::int64_t>> calls = {{0, 40}, {32, 40}};
    for (IsaLevel b : kBuilds) {
        if (!hasBuild(op, b) || !buildAvailable(b)) continue;
        RecordingProgress progress;
        EXPECT_TRUE(runEntry(op, b, static_cast<int>(t), d, views.data(), area, progress, p)) << buildName(b);
        EXPECT_EQ(progress.calls, calls) << buildName(b);
    }
    RecordingProgress progress;
    EXPECT_TRUE(runChecked(op, t, d, views.data(), area, progress, p));
    EXPECT_EQ(progress.calls, calls);
    EXPECT_EQ(dst.storage(), before);
}

// A median source of one row with a row distance of 2^62 under an area of
// five rows: every footprint clamps into that row, which alone is read.
TEST(OpsCheckedMedian, OneRowSourceWithAHugeRowDistance) {
    std::mt19937 rng(21);
    OpParams p;
    p.value = 0.75f;
    const Rect row{0, 0, 4, 1}, area{-1, -2, 5, 3};
    for (Op op : {Op::Median3x3, Op::MedianSharpen, Op::MedianDifferenceBlend}) {
        for (PixelType t : kAllTypes) {
            std::vector<TestImage> images;
            std::vector<const TestImage*> srcs;
            std::vector<ImageView> views;
            for (int i = 0; i < sourceCount(op); ++i) {
                images.emplace_back(t, row);
                images.back().fillRandom(rng);
            }
            for (const TestImage& s : images) {
                srcs.push_back(&s);
                views.push_back(s.view());
                views.back().rowBytes = kHugeRowBytes;
            }
            for (IsaLevel b : kBuilds) {
                if (!buildAvailable(b)) continue;
                TestImage got(t, area), want(t, area);
                modelArea(op, b, want, srcs, area, p);
                Progress quiet;
                ASSERT_TRUE(runEntry(op, b, static_cast<int>(t), got.view(), views.data(), area, quiet, p));
                for (std::int32_t y = area.y0; y < area.y1; ++y)
                    for (std::int32_t x = area.x0; x < area.x1; ++x)
                        ASSERT_TRUE(samePixel(op, t, got.at(x, y), want.at(x, y)))
                            << opName(op) << " " << buildName(b) << " " << typeName(t) << " at " << x << "," << y;
            }
            TestImage got(t, area), want(t, area);
            modelArea(op, ops::selectedBuild(), want, srcs, area, p);
            Progress quiet;
            ASSERT_TRUE(runChecked(op, t, got.view(), views.data(), area, quiet, p)) << opName(op);
            for (std::int32_t y = area.y0; y < area.y1; ++y)
                for (std::int32_t x = area.x0; x < area.x1; ++x)
                    ASSERT_TRUE(samePixel(op, t, got.at(x, y), want.at(x, y))) << opName(op) << " " << typeName(t);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, OpsChecked, testing::ValuesIn(kAllOps),
                         [](const testing::TestParamInfo<Op>& i) { return opName(i.param); });
INSTANTIATE_TEST_SUITE_P(Medians, OpsOverlap,
                         testing::Values(Op::Median3x3, Op::MedianSharpen, Op::MedianDifferenceBlend),
                         [](const testing::TestParamInfo<Op>& i) { return opName(i.param); });

// Random sources of `op` over `bounds` for the model, and copies of them
// under guard pages for the operation.
struct GuardedSources {
    std::vector<TestImage> plain;
    std::vector<std::unique_ptr<GuardedImage>> guarded;
    std::vector<ImageView> views;
    std::vector<const TestImage*> models;
};
void makeGuardedSources(GuardedSources& g, Op op, PixelType t, const Rect& bounds, bool atStart, std::mt19937& rng) {
    for (int i = 0; i < sourceCount(op); ++i) {
        g.plain.emplace_back(t, bounds);
        g.plain.back().fillRandom(rng);
        g.guarded.push_back(std::make_unique<GuardedImage>(t, bounds, atStart));
        for (std::int32_t y = bounds.y0; y < bounds.y1; ++y)
            for (std::int32_t x = bounds.x0; x < bounds.x1; ++x)
                std::memcpy(g.guarded.back()->at(x, y), g.plain.back().at(x, y), pixelSize(t));
        g.views.push_back(g.guarded.back()->view());
    }
    for (const TestImage& i : g.plain) g.models.push_back(&i);
}

// Sources of 1x1, 1xN, Nx1, 2xN and Nx2 pixels, which have no interior,
// against areas one pixel larger on every side, the sources under guard
// pages, the model as oracle.
TEST(OpsMedianGuarded, SmallSourcesStayInside) {
    const Rect shapes[] = {{0, 0, 1, 1}, {0, 0, 1, 5}, {0, 0, 5, 1}, {0, 0, 2, 5}, {0, 0, 5, 2}, {3, -2, 5, 4}};
    std::mt19937 rng(13);
    OpParams p;
    p.value = 0.75f;
    for (Op op : {Op::Median3x3, Op::MedianSharpen, Op::MedianDifferenceBlend}) {
        for (IsaLevel b : kBuilds) {
            if (!buildAvailable(b)) continue;
            for (PixelType t : kAllTypes) {
                for (const Rect& s : shapes) {
                    for (bool atStart : {false, true}) {
                        GuardedSources g;
                        makeGuardedSources(g, op, t, s, atStart, rng);
                        const Rect area{s.x0 - 1, s.y0 - 1, s.x1 + 1, s.y1 + 1};
                        TestImage got(t, area), want(t, area);
                        modelArea(op, b, want, g.models, area, p);
                        Progress quiet;
                        ASSERT_TRUE(runEntry(op, b, static_cast<int>(t), got.view(), g.views.data(), area, quiet, p));
                        ASSERT_TRUE(got.storage() == want.storage() || sampleTypeOf(t) == SampleType::F32);
                        for (std::int32_t y = area.y0; y < area.y1; ++y)
                            for (std::int32_t x = area.x0; x < area.x1; ++x)
                                ASSERT_TRUE(samePixel(op, t, got.at(x, y), want.at(x, y)))
                                    << opName(op) << " " << buildName(b) << " " << typeName(t);
                    }
                }
            }
        }
    }
}

// The per-pixel operations read exactly the area of sources that hold it:
// sources and destination the size of the area end (or begin) at a guard
// page, so a stray read or write faults, and every pixel matches the model,
// so each was read at its own position in the right source.
TEST(OpsPerPixelGuarded, SourcesTheSizeOfTheArea) {
    std::mt19937 rng(14);
    const OpParams p;
    const Rect area{2, 3, 9, 8};
    for (Op op : {Op::GradientMap, Op::EdgeMagnitude, Op::EdgeMagnitudeInverse, Op::AbsDifference,
                  Op::ClampedRatioGain}) {
        for (IsaLevel b : kBuilds) {
            if (!buildAvailable(b)) continue;
            for (PixelType t : kAllTypes) {
                for (bool atStart : {false, true}) {
                    GuardedSources g;
                    makeGuardedSources(g, op, t, area, atStart, rng);
                    GuardedImage dst(t, area, !atStart);
                    TestImage want(t, area);
                    modelArea(op, b, want, g.models, area, p);
                    Progress quiet;
                    ASSERT_TRUE(runEntry(op, b, static_cast<int>(t), dst.view(), g.views.data(), area, quiet, p));
                    for (std::int32_t y = area.y0; y < area.y1; ++y)
                        for (std::int32_t x = area.x0; x < area.x1; ++x)
                            ASSERT_TRUE(samePixel(op, t, dst.at(x, y), want.at(x, y)))
                                << opName(op) << " " << buildName(b) << " " << typeName(t) << " at " << x << ","
                                << y << ": " << pixelText(t, dst.at(x, y)) << " want "
                                << pixelText(t, want.at(x, y));
                }
            }
        }
    }
}

// Parameter arrays are read unchecked by the entries: a null one is refused.
TEST(OpsCheckedParameters, NullArraysAreRefused) {
    std::mt19937 rng(22);
    const OpParams p;
    const PixelType t = PixelType::ARGB_F32;
    const Rect bounds{0, 0, 4, 3};
    TestImage src(t, bounds);
    src.fillRandom(rng);
    const ImageView s = src.view();
    TestImage dst(t, bounds);
    const std::vector<std::uint8_t> before = dst.storage();
    const ImageView d = dst.view();
    using Call = std::function<bool(Progress&)>;
    const std::pair<const char*, Call> calls[] = {
        {"solidFill rgb", [&](Progress& q) { return ops::solidFill(t, d, bounds, q, nullptr); }},
        {"linearGradient stops",
         [&](Progress& q) { return ops::linearGradient(t, d, bounds, q, nullptr, p.rgb, p.points); }},
        {"linearGradient rgb",
         [&](Progress& q) { return ops::linearGradient(t, d, bounds, q, p.stops, nullptr, p.points); }},
        {"linearGradient points",
         [&](Progress& q) { return ops::linearGradient(t, d, bounds, q, p.stops, p.rgb, nullptr); }},
        {"radialGradient centre",
         [&](Progress& q) { return ops::radialGradient(t, d, bounds, q, nullptr, p.rgb, p.r1, p.r2, p.aspect); }},
        {"radialGradient rgb",
         [&](Progress& q) { return ops::radialGradient(t, d, bounds, q, p.centre, nullptr, p.r1, p.r2, p.aspect); }},
        {"gradientMap thresholds",
         [&](Progress& q) { return ops::gradientMap(t, d, s, bounds, q, nullptr, p.rgb); }},
        {"gradientMap rgb", [&](Progress& q) { return ops::gradientMap(t, d, s, bounds, q, p.thresholds, nullptr); }},
    };
    for (const auto& [what, call] : calls) {
        RecordingProgress progress;
        EXPECT_FALSE(call(progress)) << what;
        EXPECT_TRUE(progress.calls.empty()) << what;
        EXPECT_EQ(dst.storage(), before) << what;
    }
}

}  // namespace
}  // namespace OV::Image::opstest

namespace OV::Image::opstest {
namespace {

// With no SIMD build allowed there is no path: every checked call refuses.
TEST(OpsCheckedBuild, NoBuildNoCall) {
    const CpuFeatures previous = setCpuFeatureOverride(0);
    EXPECT_EQ(ops::selectedBuild(), IsaLevel::Portable);
    std::mt19937 rng(19);
    const OpParams p;
    const PixelType t = PixelType::RGBA_U8;
    const Rect r{0, 0, 5, 4};
    for (Op op : kAllOps) {
        std::vector<TestImage> images;
        std::vector<ImageView> views;
        for (int i = 0; i < sourceCount(op); ++i) {
            images.emplace_back(t, r);
            images.back().fillRandom(rng);
        }
        for (const TestImage& s : images) views.push_back(s.view());
        TestImage dst(t, r);
        const std::vector<std::uint8_t> before = dst.storage();
        Progress quiet;
        EXPECT_FALSE(runChecked(op, t, dst.view(), views.data(), r, quiet, p)) << opName(op);
        EXPECT_EQ(dst.storage(), before);
    }
    setCpuFeatureOverride(previous);
    EXPECT_NE(ops::selectedBuild(), IsaLevel::Portable);
}

}  // namespace
}  // namespace OV::Image::opstest
