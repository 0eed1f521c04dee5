/*
 * Builds, fills and reads back reference-host bitmaps in the four processed layouts, and provides
 * a gtest fixture that wraps one filter. makeBitmap turns a Layout into a BitmapSpec. randomBitmap
 * fills it from a seeded mt19937, so the same seed gives the same pixels on every run. pixels and
 * allZero read only the packed bytes of each row, so row padding never counts. EffectFixture
 * creates the filter and adds its parameters in SetUp, sets values through the host's parameter
 * store, renders at a given time, and releases the filter in TearDown before checking the host for
 * leaks.
 */
#pragma once
// The effect driven through the reference host: a filter object made on a
// ReferenceHost, host bitmaps in the four processed layouts, and a render.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "tests/support/HostTestSupport.h"
#include "platform/foundation/Log.h"
#include "plugin/VexelFxFilter.h"
#include "plugin/VexelParameters.h"

namespace effecttest {

// One of the four processed host layouts.
struct Layout {
    const char* name;
    std::uint64_t depth;         // 8 or 32
    std::uint64_t channelOrder;  // host word: 0 RGBA, 2 ARGB (on an unidentified host)
};
inline constexpr Layout kRGBA_U8{"RGBA_U8", 8, 0};
inline constexpr Layout kARGB_U8{"ARGB_U8", 8, 2};
inline constexpr Layout kRGBA_F32{"RGBA_F32", 32, 0};
inline constexpr Layout kARGB_F32{"ARGB_F32", 32, 2};
// The sweep suites walk this array in this order: both channel orders at 8 bits, then both at 32.
inline constexpr Layout kLayouts[] = {kRGBA_U8, kARGB_U8, kRGBA_F32, kARGB_F32};

// Position of alpha in a pixel of the layout.
inline int alphaIndex(const Layout& l) { return l.channelOrder == 2 ? 0 : 3; }

// Padding is passed through to the host bitmap, so a row can be longer than its packed pixel
// bytes.
inline FxRef<RefHost::HostBitmap> makeBitmap(const Layout& l, std::uint64_t w, std::uint64_t h, bool premultiplied,
                                             std::uint64_t padding = 0) {
    RefHost::BitmapSpec spec;
    spec.width = w;
    spec.height = h;
    spec.depth = l.depth;
    spec.channelOrder = l.channelOrder;
    spec.premultiplied = premultiplied;
    spec.padding = padding;
    return RefHost::HostBitmap::make(spec);
}

// Random pixels; premultiplied ones keep every colour at or below alpha.
inline FxRef<RefHost::HostBitmap> randomBitmap(const Layout& l, std::uint64_t w, std::uint64_t h, bool premultiplied,
                                               std::uint32_t seed, std::uint64_t padding = 0) {
    FxRef<RefHost::HostBitmap> b = makeBitmap(l, w, h, premultiplied, padding);
    std::mt19937 rng(seed);
    const int a = alphaIndex(l);
    for (std::uint64_t y = 0; y < h; ++y) {
        std::uint8_t* row = b->row(y);
        for (std::uint64_t x = 0; x < w; ++x) {
            float v[4];
            // Each channel is drawn as n/255 for n in 0..255, so an 8-bit store gives back n
            // exactly. For example, 128 becomes 0.50196, and 0.50196*255+0.5 = 128.5, which
            // truncates to 128.
            for (float& c : v) c = static_cast<float>(rng() % 256) / 255.0f;
            // Colour channels are scaled by alpha before storing, and the alpha channel itself is
            // skipped. Both values are in [0,1], so the product never exceeds alpha.
            if (premultiplied)
                for (int c = 0; c < 4; ++c)
                    if (c != a) v[c] = v[c] * v[a];
            for (int c = 0; c < 4; ++c) {
                // 8-bit layouts store a rounded byte per channel. 32-bit layouts copy the float's
                // four bytes to byte offset (x*4+c)*4, and memcpy avoids any alignment requirement
                // on the row pointer.
                if (l.depth == 8)
                    row[x * 4 + c] = static_cast<std::uint8_t>(v[c] * 255.0f + 0.5f);
                else
                    std::memcpy(row + (x * 4 + c) * 4, &v[c], 4);
            }
        }
    }
    return b;
}

inline void fillBytes(RefHost::HostBitmap& b, std::uint8_t value) {
    // Only packedRowBytes is written per row, so any padding bytes keep their earlier contents.
    for (std::uint64_t y = 0; y < b.height(); ++y) std::memset(b.row(y), value, b.packedRowBytes());
}

inline std::vector<std::uint8_t> pixels(const RefHost::HostBitmap& b) {
    std::vector<std::uint8_t> v;
    // Rows are concatenated without their padding, so two bitmaps with different padding but equal
    // pixels compare equal.
    for (std::uint64_t y = 0; y < b.height(); ++y) v.insert(v.end(), b.row(y), b.row(y) + b.packedRowBytes());
    return v;
}

inline bool allZero(const RefHost::HostBitmap& b) {
    for (std::uint8_t byte : pixels(b))
        if (byte) return false;
    return true;
}

inline FxRenderInfo renderInfoAt(double time) {
    FxRenderInfo info;
    info.time = time;
    // Quality 2 gives a scale factor of 1.0 in qualityScale, so frames render at full size.
    info.quality = 2;
    return info;
}

// Host ids of the effect's parameters.
inline constexpr FxParamId kTimeId = 1, kRandomId = 2, kIncreaseId = 3, kUnmaskedId = 4;

class EffectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        filter = FxRef<FxFilter>::adopt(VexelFxFilter::create(&ref));
        ASSERT_TRUE(filter->addParameters());
    }
    void TearDown() override {
        // The filter is released first, so its own allocations are freed before the leak check
        // looks at the host.
        filter.reset();
        testsupport::expectNoLeaks(ref);
    }

    // Sets the value at time 0. A refused set fails the test and returns from this helper only.
    void set(FxParamId id, double value) { ASSERT_TRUE(ref.parameters().setValue(id, 0, value)); }

    bool render(double time, FxImage* input, FxImage* output) {
        return filter->renderOutput(output, input, renderInfoAt(time));
    }

    RefHost::ReferenceHost ref;
    FxRef<FxFilter> filter;
    // Collects the lines logged during the test. Tests compare them with the expected stage texts.
    Foundation::LogCapture log;
};

}  // namespace effecttest
