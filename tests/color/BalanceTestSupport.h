/*
 * Support code for the balance tests. TestImage owns a zeroed byte buffer and places an image view
 * in it at a chosen alignment, padding and row direction, with raw-bit sample access; asFloat and
 * bitsOf move float bit patterns in and out. RecordingProgress stores every progress update in
 * call order. BALANCE_REQUIRE_BUILD skips a test when the processor lacks the instruction level it
 * names. CpuOverrideGuard puts the process feature override back when a test ends.
 */
#pragma once
// Small images, progress recorders and build guards for the balance tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "image/CpuFeatures.h"
#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Progress.h"
#include "image/color/Balance.h"

namespace balance_test {

using namespace OV::Image;

// Every balance variant, in one list for tests that run over each.
inline constexpr BalanceVariant kVariants[] = {BalanceVariant::Plain, BalanceVariant::Gamma, BalanceVariant::Clamp,
                                               BalanceVariant::GammaClamp};
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

// An image of w x h pixels at origin (x0, y0), `misalign` bytes past a
// 16-byte boundary, with `pad` spare bytes per row; bottom-up rows when
// `flip` (negative row bytes).
struct TestImage {
    std::vector<std::uint8_t> storage;
    ImageView view;
    std::size_t pixelBytes = 0;

    TestImage(PixelType t, Rect bounds, std::size_t misalign = 0, std::size_t pad = 0, bool flip = false) {
        pixelBytes = pixelSize(t);
        const std::size_t w = static_cast<std::size_t>(bounds.x1 - bounds.x0);
        const std::size_t h = static_cast<std::size_t>(bounds.y1 - bounds.y0);
        const std::size_t row = w * pixelBytes + pad;
        // The 32 spare bytes cover the shift of up to 15 bytes to a 16-byte boundary, with
        // misalign added on top, so the image always fits inside storage.
        storage.assign(row * h + 32 + misalign, 0);
        std::uint8_t* base = storage.data();
        // Example: if the buffer address mod 16 is 9, the shift is 7 bytes, then misalign more.
        base += (16 - reinterpret_cast<std::uintptr_t>(base) % 16) % 16 + misalign;
        view.bounds = bounds;
        view.rowBytes = flip ? -static_cast<std::int64_t>(row) : static_cast<std::int64_t>(row);
        // A flipped view starts at the last row in memory so that the negative rowBytes walks back
        // toward base; with zero rows it stays at base.
        view.pixels = flip && h > 0 ? base + row * (h - 1) : base;
    }
    std::uint8_t* at(int x, int y) { return pixelPointer(view, x, y, pixelBytes); }
    const std::uint8_t* at(int x, int y) const { return pixelPointer(view, x, y, pixelBytes); }
    // Sample i of pixel (x, y) as raw bits (floats as their bit pattern).
    std::uint32_t sample(int x, int y, int i) const {
        const std::uint8_t* p = at(x, y);
        // Bytes per sample, taking four samples per pixel; an 8-byte pixel gives 2-byte samples,
        // copied into a zeroed v.
        const std::size_t sb = pixelBytes / 4;
        std::uint32_t v = 0;
        std::memcpy(&v, p + i * sb, sb);
        return v;
    }
    void setSample(int x, int y, int i, std::uint32_t v) {
        std::uint8_t* p = at(x, y);
        const std::size_t sb = pixelBytes / 4;
        std::memcpy(p + i * sb, &v, sb);
    }
};

inline float asFloat(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

struct RecordingProgress : Progress {
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    void update(std::int64_t done, std::int64_t total) override { calls.emplace_back(done, total); }
};

inline bool hardwareHas(IsaLevel level) {
    // Portable counts as present whatever the feature bits say.
    return level == IsaLevel::Portable || (hardwareCpuFeatures() & isaLevelBit(level)) != 0;
}

#define BALANCE_REQUIRE_BUILD(level)                                                                    \
    do {                                                                                                \
        if (!::balance_test::hardwareHas(level)) GTEST_SKIP() << "processor lacks " << isaLevelName(level); \
    } while (0)

// Restores the feature override the process started with (VEXEL_CPU_MASK)
// when the test ends.
struct CpuOverrideGuard {
    ~CpuOverrideGuard() {
        // With base 0, strtoul takes the mask as decimal, 0x hex or leading-0 octal.
        const char* env = std::getenv("VEXEL_CPU_MASK");
        if (env && *env)
            setCpuFeatureOverride(static_cast<CpuFeatures>(std::strtoul(env, nullptr, 0)));
        else
            clearCpuFeatureOverride();
    }
};

inline const std::vector<PixelType>& allPixelTypes() {
    static const std::vector<PixelType> types = [] {
        std::vector<PixelType> t;
        // Built once, on first call, from every enum value 0 to kPixelTypeCount - 1.
        for (int i = 0; i < kPixelTypeCount; ++i) t.push_back(static_cast<PixelType>(i));
        return t;
    }();
    return types;
}

inline const char* pixelTypeName(PixelType t) {
    static const char* names[] = {"ARGB_U8",  "ARGB_U15", "ARGB_U16", "ARGB_F32", "BGRA_U8",  "BGRA_U15",
                                  "BGRA_U16", "BGRA_F32", "RGBA_U8",  "RGBA_U15", "RGBA_U16", "RGBA_F32"};
    // Indexed by the enum's numeric value, so this array's order has to follow PixelType's.
    return names[static_cast<int>(t)];
}

}  // namespace balance_test
