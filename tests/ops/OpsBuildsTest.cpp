// Where the two builds must agree bit for bit, and where channel orders must.
#include <gtest/gtest.h>

#include "tests/ops/OpsTestSupport.h"

namespace OV::Image::opstest {
namespace {

// Both builds over the same random sources (specials included); the
// destinations' bytes.
std::vector<std::uint8_t> runBuild(Op op, IsaLevel b, PixelType t, const std::vector<TestImage>& srcs,
                                   const Rect& area, const OpParams& p) {
    std::vector<ImageView> views;
    for (const TestImage& s : srcs) views.push_back(s.view());
    TestImage dst(t, area);
    Progress quiet;
    EXPECT_TRUE(runEntry(op, b, static_cast<int>(t), dst.view(), views.data(), area, quiet, p));
    return dst.storage();
}

TEST(OpsBuilds, AgreeBitForBitWhereNoStoreDiffers) {
    if (!buildAvailable(IsaLevel::SSE4_1)) GTEST_SKIP() << "one build only on this processor";
    std::mt19937 rng(17);
    OpParams p;
    p.value = 0.8f;
    const Rect area{-2, -2, 19, 15}, bounds{0, 0, 17, 13};
    for (PixelType t : kAllTypes) {
        const SampleType s = sampleTypeOf(t);
        for (Op op : kAllOps) {
            // The medians and the absolute difference agree in every type; the
            // inverse edge magnitude too; the rest only where no 16-bit store runs.
            const bool must = isMedian(op) || op == Op::AbsDifference || op == Op::EdgeMagnitudeInverse ||
                              ((s == SampleType::U8 || s == SampleType::F32) && op != Op::GradientMap &&
                               op != Op::SolidFill);
            if (!must) continue;
            std::vector<TestImage> srcs;
            for (int i = 0; i < sourceCount(op); ++i) {
                srcs.emplace_back(t, isMedian(op) ? bounds : area);
                srcs.back().fillRandom(rng, true);
            }
            EXPECT_EQ(runBuild(op, IsaLevel::SSE2, t, srcs, area, p), runBuild(op, IsaLevel::SSE4_1, t, srcs, area, p))
                << opName(op) << " " << typeName(t);
        }
    }
}

// GradientMap: in the SSE2 build the three channel orders give the same
// channel values; in the SSE4.1 build BGRA and ARGB agree with each other.
TEST(OpsBuilds, GradientMapChannelOrders) {
    std::mt19937 rng(18);
    const OpParams p;
    for (SampleType s : {SampleType::U8, SampleType::U15, SampleType::U16, SampleType::F32}) {
        const PixelType argb = makePixelType(ChannelOrder::ARGB, s), bgra = makePixelType(ChannelOrder::BGRA, s),
                        rgba = makePixelType(ChannelOrder::RGBA, s);
        const Rect r{0, 0, 64, 16};
        TestImage src[3] = {TestImage(argb, r), TestImage(bgra, r), TestImage(rgba, r)};
        src[2].fillRandom(rng);
        // The same colours in each order.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                for (int k = 0; k < 2; ++k) {
                    const Layout from = layoutOf(rgba), to = layoutOf(k == 0 ? argb : bgra);
                    const std::uint8_t* px = src[2].at(x, y);
                    std::uint8_t* q = src[k].at(x, y);
                    setLaneInt(argb, q, to.r, laneBits(rgba, px, from.r));
                    setLaneInt(argb, q, to.g, laneBits(rgba, px, from.g));
                    setLaneInt(argb, q, to.b, laneBits(rgba, px, from.b));
                    setLaneInt(argb, q, to.a, laneBits(rgba, px, from.a));
                }
        for (IsaLevel b : kBuilds) {
            if (!buildAvailable(b)) continue;
            std::vector<std::uint8_t> out[3];
            const PixelType types[3] = {argb, bgra, rgba};
            for (int k = 0; k < 3; ++k) {
                TestImage dst(types[k], r);
                const ImageView v = src[k].view();
                Progress quiet;
                ASSERT_TRUE(runEntry(Op::GradientMap, b, static_cast<int>(types[k]), dst.view(), &v, r, quiet, p));
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 64; ++x) {
                        const Layout l = layoutOf(types[k]);
                        for (int lane : {l.r, l.g, l.b, l.a}) {
                            const std::uint32_t bits = laneBits(types[k], dst.at(x, y), lane);
                            for (int byte = 0; byte < 4; ++byte) out[k].push_back(std::uint8_t(bits >> (8 * byte)));
                        }
                    }
            }
            EXPECT_EQ(out[0], out[1]) << "ARGB and BGRA " << buildName(b);
            if (b == IsaLevel::SSE2) {
                EXPECT_EQ(out[0], out[2]) << "ARGB and RGBA, SSE2";
            }
        }
    }
}

}  // namespace
}  // namespace OV::Image::opstest
