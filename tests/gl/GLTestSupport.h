#pragma once
// Shared fixture of the GL tests: an OSMesa context current on the test's
// thread, a reference host and an adapter bound to it, and helpers that
// make textures with known pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "OVCommon/OVBase/Layer.h"
#include "OVCommon/OVBase/OVHost.h"
#include "host/GLContext.h"
#include "host/HostTexture.h"
#include "host/ReferenceHost.h"
#include "tests/support/HostTestSupport.h"

namespace gltest {

using namespace OV::Host::FxPlug;
using OV::Image::Rect;
using RefHost::GLContext;
using RefHost::HostTexture;
using RefHost::TextureSpec;

// Sample c (R, G, B, A = 0 ... 3) of pixel (x, y) of the 8-bit test images.
inline std::uint8_t byteSample(std::uint64_t x, std::uint64_t y, int c) {
    return static_cast<std::uint8_t>(x * 29 + y * 71 + std::uint64_t(c) * 53 + 7);
}
// The same for float images: values below 0, above 1 and with fine fractions.
inline float floatSample(std::uint64_t x, std::uint64_t y, int c) {
    return float(double(x) * 0.3125 - double(y) * 1.75 + double(c) * 0.59375 - 0.8) * (c == 3 ? 1.0f : 3.0f) +
           float(x + 1) * 1.0e-6f;
}
// Values a half float holds exactly.
inline float halfSample(std::uint64_t x, std::uint64_t y, int c) {
    return float(int(x * 3 + y * 5 + std::uint64_t(c)) % 23 - 7) * 0.375f;
}

inline std::vector<std::uint8_t> bytePixels(std::uint64_t w, std::uint64_t h) {
    std::vector<std::uint8_t> v(w * h * 4);
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) v[(y * w + x) * 4 + std::uint64_t(c)] = byteSample(x, y, c);
    return v;
}

template <class F>
std::vector<float> floatPixels(std::uint64_t w, std::uint64_t h, F sample) {
    std::vector<float> v(w * h * 4);
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) v[(y * w + x) * 4 + std::uint64_t(c)] = sample(x, y, c);
    return v;
}

class GLFixture : public ::testing::Test {
protected:
    void SetUp() override { context.makeCurrent(); }
    void TearDown() override {
        testsupport::expectNoLeaks(ref);
    }

    // A texture of the given size and depth holding `pixels` (R, G, B, A per
    // pixel, row 0 first); null pixels leave it unset.
    FxRef<HostTexture> texture(std::uint64_t w, std::uint64_t h, std::uint64_t depth, const void* pixels,
                               bool flipped = false) {
        TextureSpec spec;
        spec.width = w;
        spec.height = h;
        spec.depth = depth;
        spec.flipped = flipped;
        FxRef<HostTexture> t = HostTexture::make(context, spec);
        EXPECT_TRUE(t);
        if (t && pixels) t->upload(pixels);
        return t;
    }
    // An output texture, cleared to zero, that is the render target.
    FxRef<HostTexture> outputTexture(std::uint64_t w, std::uint64_t h, std::uint64_t depth, bool flipped = false) {
        std::vector<std::uint8_t> zero(w * h * 4 * (depth == 8 ? 1 : sizeof(float)), 0);
        FxRef<HostTexture> t = texture(w, h, depth, zero.data(), flipped);
        if (t) context.renderInto(*t);
        return t;
    }
    template <class T>
    static std::vector<T> download(const HostTexture& t) {
        std::vector<T> v(t.sampleBytes() / sizeof(T));
        t.download(v.data());
        return v;
    }

    GLContext context{GLContext::BufferType::Float, 16, 16};
    RefHost::ReferenceHost ref;
    Host host{&ref, nullptr};
};

// The samples of pixel (x, y) of a layer, in memory order.
template <class T>
std::vector<T> pixelOf(const Layer& layer, std::int32_t x, std::int32_t y) {
    std::vector<T> v(4);
    std::memcpy(v.data(), pixelAddress(layer, x, y), 4 * sizeof(T));
    return v;
}

}  // namespace gltest
