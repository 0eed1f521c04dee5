// Every operation, pixel type and build against the in-test model, bit for
// bit, on random images with offsets, padded and bottom-up rows, areas that
// reach past the median sources, and parameters that hit the stores' limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/ops/OpsTestSupport.h"

namespace OV::Image::opstest {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float floatFromBits(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Parameter sets per operation: ordinary values, then values that drive the
// stores to saturation, NaN and the 16-bit window.
std::vector<OpParams> paramSets(Op op) {
    std::vector<OpParams> sets;
    OpParams p;
    sets.push_back(p);
    OpParams wild;
    const float rgbWild[12] = {2.0f, -1.0f, 0.5f, kNaN, 1e30f, -0.2f, kInf, 0.75f, -kInf, 1.5f, 0.3f, 1.0f};
    std::copy(std::begin(rgbWild), std::end(rgbWild), wild.rgb);
    switch (op) {
    case Op::SolidFill:
        // NaNs that the F32 fill must hand on with their bits.
        sets.push_back(wild);
        wild.rgb[0] = floatFromBits(0x7F812345u);  // signalling
        wild.rgb[2] = floatFromBits(0xFFC0BEEFu);
        break;
    case Op::LinearGradient:
        wild.stops[0] = 0.0f;
        wild.stops[1] = 0.0f;
        sets.push_back(wild);
        wild.stops[0] = 0.8f;  // out of order
        wild.stops[1] = 0.3f;
        wild.points[2] = wild.points[0];
        wild.points[3] = wild.points[1] + 7.0f;
        break;
    case Op::RadialGradient:
        wild.r1 = 0.0f;
        wild.r2 = 2.5f;
        sets.push_back(wild);
        wild.r1 = -1.0f;
        wild.aspect = kNaN;
        break;
    case Op::GradientMap:
        wild.thresholds[0] = 0.5f;
        wild.thresholds[1] = 0.2f;
        wild.thresholds[2] = 0.2f;
        wild.thresholds[3] = 0.4f;
        break;
    case Op::EdgeMagnitude:
    case Op::EdgeMagnitudeInverse:
        sets.back().value = 0.0f;
        wild.value = 0.7f;
        sets.push_back(wild);
        wild.value = kNaN;
        break;
    case Op::MedianSharpen:
    case Op::MedianDifferenceBlend:
        sets.back().value = 1.0f;
        wild.value = -0.3f;
        sets.push_back(wild);
        wild.value = 3.7f;
        sets.push_back(wild);
        wild.value = 200.0f;  // beyond the 16-bit multiplier: clamped
        break;
    case Op::ClampedRatioGain:
        wild.value = 1.0f;
        sets.push_back(wild);
        wild.value = -2.5f;
        sets.push_back(wild);
        wild.value = kNaN;
        break;
    default: break;
    }
    sets.push_back(wild);
    return sets;
}

struct Geometry {
    Rect dst, area;
    Rect src[3];
    int offset;
    int pad;
    bool bottomUp;
};

Geometry randomGeometry(Op op, std::mt19937& rng) {
    std::uniform_int_distribution<int> coord(-6, 6), size(1, 13);
    Geometry g{};
    const int ax = coord(rng), ay = coord(rng);
    g.area = Rect{ax, ay, ax + size(rng), ay + size(rng)};
    g.dst = Rect{g.area.x0 - int(rng() % 3), g.area.y0 - int(rng() % 3), g.area.x1 + int(rng() % 3),
                 g.area.y1 + int(rng() % 3)};
    for (Rect& s : g.src) {
        if (isMedian(op)) {
            // Anything from one pixel up, anywhere near the area.
            const int sx = coord(rng), sy = coord(rng);
            const int w = 1 + int(rng() % 10), h = 1 + int(rng() % 10);
            s = Rect{sx, sy, sx + w, sy + h};
        } else {
            s = Rect{g.area.x0 - int(rng() % 2), g.area.y0 - int(rng() % 2), g.area.x1 + int(rng() % 2),
                     g.area.y1 + int(rng() % 2)};
        }
    }
    g.offset = int(rng() % 4) * 4;
    g.pad = int(rng() % 3) * 4;
    g.bottomUp = rng() % 2;
    return g;
}

class OpsModel : public testing::TestWithParam<Op> {};

TEST_P(OpsModel, EveryTypeAndBuildMatchesTheModel) {
    const Op op = GetParam();
    std::mt19937 rng(1234 + static_cast<int>(op));
    for (IsaLevel build : kBuilds) {
        if (!hasBuild(op, build)) continue;
        if (!buildAvailable(build)) continue;  // a forced lower build (the emulated runs)
        for (PixelType t : kAllTypes) {
            const bool isFloat = sampleTypeOf(t) == SampleType::F32;
            for (const OpParams& p : paramSets(op)) {
                for (int round = 0; round < 6; ++round) {
                    const Geometry g = randomGeometry(op, rng);
                    std::vector<TestImage> srcImages;
                    for (int i = 0; i < sourceCount(op); ++i) {
                        srcImages.emplace_back(t, g.src[i], g.offset + 4 * i, g.pad, (round + i) % 2 == 1);
                        // Ratio sources: small B and C values exercise the floor.
                        const float hi = op == Op::ClampedRatioGain && i > 0 && round % 2 ? 0.002f : 1.25f;
                        srcImages.back().fillRandom(rng, round >= 3, isFloat && hi < 1 ? -0.001f : -0.25f, hi);
                    }
                    std::vector<const TestImage*> srcs;
                    std::vector<ImageView> views;
                    for (const TestImage& s : srcImages) {
                        srcs.push_back(&s);
                        views.push_back(s.view());
                    }
                    TestImage got(t, g.dst, g.offset, g.pad, g.bottomUp), want(t, g.dst, g.offset, g.pad, g.bottomUp);
                    modelArea(op, build, want, srcs, g.area, p);
                    Progress quiet;
                    ASSERT_TRUE(runEntry(op, build, static_cast<int>(t), got.view(), views.data(), g.area, quiet, p));
                    for (std::int32_t y = g.dst.y0; y < g.dst.y1; ++y)
                        for (std::int32_t x = g.dst.x0; x < g.dst.x1; ++x)
                            ASSERT_TRUE(samePixel(op, t, got.at(x, y), want.at(x, y)))
                                << opName(op) << " " << typeName(t) << " " << buildName(build) << " at (" << x
                                << ", " << y << "): " << pixelText(t, got.at(x, y)) << " want "
                                << pixelText(t, want.at(x, y)) << " value " << p.value;
                    // Nothing outside the area moved, padding included: the area's
                    // pixels, matched above, are taken over before the bytes compare.
                    for (std::int32_t y = g.area.y0; y < g.area.y1; ++y)
                        std::memcpy(want.at(g.area.x0, y), got.at(g.area.x0, y),
                                    std::size_t(g.area.x1 - g.area.x0) * pixelSize(t));
                    ASSERT_EQ(got.storage(), want.storage()) << opName(op) << " " << typeName(t);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, OpsModel, testing::ValuesIn(kAllOps),
                         [](const testing::TestParamInfo<Op>& i) { return opName(i.param); });

}  // namespace
}  // namespace OV::Image::opstest
