// The whole effect through host textures against the same effect through
// host bitmaps: the texture path reads the input back into a bitmap (A, R,
// G, B bytes for 8-bit, R, G, B, A floats), renders, and draws the result
// into the output texture, so both paths give the same pixels.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "GLTestSupport.h"
#include "host/HostBitmap.h"
#include "host/TextureFrames.h"
#include "platform/foundation/Log.h"
#include "plugin/VexelFxFilter.h"

namespace gltest {
namespace {

constexpr FxParamId kIncreaseId = 3, kUnmaskedId = 4;
constexpr std::uint64_t kWidth = 23, kHeight = 17;

// Premultiplied random pixels, R, G, B, A per pixel; floats hold k / 255.
std::vector<float> randomPixels(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<float> v(kWidth * kHeight * 4);
    for (std::size_t p = 0; p < kWidth * kHeight; ++p) {
        const float a = float(rng() % 256) / 255.0f;
        for (int c = 0; c < 3; ++c) v[p * 4 + std::size_t(c)] = float(std::uint32_t(float(rng() % 256) * a + 0.5f)) / 255.0f;
        v[p * 4 + 3] = a;
    }
    return v;
}

std::vector<std::uint8_t> toBytes(const std::vector<float>& rgba) {
    std::vector<std::uint8_t> b(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); ++i) b[i] = std::uint8_t(rgba[i] * 255.0f + 0.5f);
    return b;
}

// Frames: (unmasked, time) with the curve on or off at that time.
struct Frame {
    const char* name;
    bool unmasked;
    double time;
};
constexpr Frame kFrames[] = {
    {"MaskedOn", false, 0.0}, {"MaskedOff", false, 3.0}, {"UnmaskedOn", true, 1.0}, {"UnmaskedOff", true, 2.0}};

class EffectFixture : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        filter = FxRef<FxFilter>::adopt(VexelFxFilter::create(&ref));
        ASSERT_TRUE(filter->addParameters());
    }
    void TearDown() override {
        filter.reset();
        GLFixture::TearDown();
    }

    FxRenderInfo renderInfoAt(double time) const {
        FxRenderInfo info;
        info.time = time;
        info.quality = 2;
        info.glContext = context.handle();
        return info;
    }

    FxRef<FxFilter> filter;
    Foundation::LogCapture log;
};

TEST_F(EffectFixture, AFailedTextureRenderLeavesATransparentOutput) {
    FxRef<HostTexture> out = outputTexture(kWidth, kHeight, 8);
    const std::vector<std::uint8_t> background(out->sampleBytes(), 0xAB);
    out->upload(background.data());
    // No input image: the render fails before the effect runs.
    EXPECT_FALSE(filter->renderOutput(out.get(), nullptr, renderInfoAt(0)));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(download<std::uint8_t>(*out), std::vector<std::uint8_t>(out->sampleBytes(), 0));
}

TEST_F(EffectFixture, TextureFramesRenderTheEffectIntoTheOutputTexture) {
    ASSERT_TRUE(ref.parameters().setValue(kUnmaskedId, 0, 1));
    TextureSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.depth = 32;
    spec.origin = kFxImageOriginTopLeft;
    RefHost::TextureFrames frames(spec, spec);
    const std::vector<float> rgba = randomPixels(5);
    frames.setInput(rgba.data());
    std::vector<float> result(rgba.size(), -1.0f);
    ASSERT_TRUE(frames.render(*filter, renderInfoAt(1)));  // the identity frame
    frames.output(result.data());
    EXPECT_EQ(result, rgba);
    ASSERT_TRUE(frames.render(*filter, renderInfoAt(2)));  // the clear frame
    frames.output(result.data());
    EXPECT_EQ(result, std::vector<float>(rgba.size(), 0.0f));
    frames.clearOutput();
    context.makeCurrent();
}

class EffectThroughTextures : public EffectFixture, public ::testing::WithParamInterface<std::tuple<int, Frame>> {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        ASSERT_TRUE(ref.parameters().setValue(kIncreaseId, 0, 1));
        ASSERT_TRUE(ref.parameters().setValue(kUnmaskedId, 0, std::get<1>(GetParam()).unmasked ? 1 : 0));
    }

    FxRenderInfo renderInfo() const { return renderInfoAt(std::get<1>(GetParam()).time); }

    // The bitmap path, in the layout the texture path reads back into; the
    // result as R, G, B, A samples (bytes, or float bytes).
    std::vector<std::uint8_t> renderBitmaps(const std::vector<float>& rgba, int depth) {
        RefHost::BitmapSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.depth = std::uint64_t(depth);
        spec.channelOrder = depth == 8 ? 2 : 0;
        spec.padding = 8;
        FxRef<RefHost::HostBitmap> in = RefHost::HostBitmap::make(spec);
        FxRef<RefHost::HostBitmap> out = RefHost::HostBitmap::make(spec);
        const std::vector<std::uint8_t> bytes = toBytes(rgba);
        for (std::uint64_t y = 0; y < kHeight; ++y) {
            std::uint8_t* row = in->row(y);
            std::memset(out->row(y), 0xAB, out->packedRowBytes());
            for (std::uint64_t x = 0; x < kWidth; ++x) {
                const std::size_t p = (y * kWidth + x) * 4;
                if (depth == 8) {
                    row[x * 4 + 0] = bytes[p + 3];
                    row[x * 4 + 1] = bytes[p + 0];
                    row[x * 4 + 2] = bytes[p + 1];
                    row[x * 4 + 3] = bytes[p + 2];
                } else {
                    std::memcpy(row + x * 16, &rgba[p], 16);
                }
            }
        }
        EXPECT_TRUE(filter->renderOutput(out.get(), in.get(), renderInfo()));
        std::vector<std::uint8_t> result;
        for (std::uint64_t y = 0; y < kHeight; ++y) {
            const std::uint8_t* row = out->row(y);
            for (std::uint64_t x = 0; x < kWidth; ++x) {
                if (depth == 8)
                    result.insert(result.end(), {row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3], row[x * 4]});
                else
                    result.insert(result.end(), row + x * 16, row + x * 16 + 16);
            }
        }
        return result;
    }
};

// Float frames of the two routes may differ in the last bits of a pixel
// whose alpha came out of StencilLuma differently: the bitmap route pads its
// rows, so the same pixel can meet the blend kernels' 4-pixel step on one
// route and their 1-pixel step on the other, and the two steps sum the luma
// in different orders (one ulp apart, carried through two products into the
// alpha: at most 2 ulps); the premultiplying output then carries that alpha
// into the colours (at most 3 ulps). A pixel whose alpha is the same is the
// same in every bit, and every 8-bit frame is exact.
void expectSameFloatPixels(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
    ASSERT_EQ(got.size(), want.size());
    const auto ulps = [](const std::uint8_t* a, const std::uint8_t* b) {
        std::int32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        // Same-sign floats: their bit patterns count ulps.
        return (x ^ y) < 0 ? INT32_MAX : x > y ? x - y : y - x;
    };
    for (std::size_t p = 0; p + 16 <= got.size(); p += 16) {
        const std::int32_t alpha = ulps(&got[p + 12], &want[p + 12]);
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_LE(ulps(&got[p + 4 * c], &want[p + 4 * c]), alpha == 0 ? 0 : c == 3 ? 2 : 3)
                << "channel " << c << " of pixel " << p / 16;
    }
}

TEST_P(EffectThroughTextures, SamePixelsAsTheBitmapPath) {
    const int depth = std::get<0>(GetParam());
    const std::vector<float> rgba = randomPixels(41);
    const std::vector<std::uint8_t> bytes = toBytes(rgba);
    const void* samples = depth == 8 ? static_cast<const void*>(bytes.data()) : rgba.data();

    FxRef<HostTexture> in = texture(kWidth, kHeight, std::uint64_t(depth), samples);
    FxRef<HostTexture> out = outputTexture(kWidth, kHeight, std::uint64_t(depth));
    const std::vector<std::uint8_t> background(out->sampleBytes(), 0xAB);
    out->upload(background.data());
    ASSERT_TRUE(filter->renderOutput(out.get(), in.get(), renderInfo()));
    const std::vector<std::uint8_t> throughTextures = download<std::uint8_t>(*out);
    EXPECT_EQ(ref.memory().liveBlocks(), 0u);

    if (depth == 8) EXPECT_EQ(throughTextures, renderBitmaps(rgba, depth));
    else expectSameFloatPixels(throughTextures, renderBitmaps(rgba, depth));
    // The masked on-frame changes the picture: the comparison is not of copies.
    if (std::string(std::get<1>(GetParam()).name) == "MaskedOn") {
        EXPECT_NE(throughTextures, download<std::uint8_t>(*in));
    }
    // Unmasked on-frame: the input leaf alone is the chain.
    if (std::get<1>(GetParam()).unmasked && std::get<1>(GetParam()).time == 1.0) {
        EXPECT_EQ(throughTextures, download<std::uint8_t>(*in));
    }
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(DepthAndFrame, EffectThroughTextures,
                         ::testing::Combine(::testing::Values(8, 32), ::testing::ValuesIn(kFrames)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == 8 ? "U8" : "F32") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace gltest
