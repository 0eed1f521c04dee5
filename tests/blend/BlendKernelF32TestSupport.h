#pragma once
// Running the float blend kernels (RGBA_F32, ARGB_F32, BGRA_F32) on rows of
// pixels written (R, G, B, A) and laid out in each type's memory order; the
// destination's alignment decides which step every pixel takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/blend/BlendEntries.h"
#include "tests/blend/BlendKernelTestSupport.h"

namespace OV::Image::BlendTest {

// Which step a row takes: 4-pixel steps with aligned or unaligned sources;
// the 1-pixel step with all three images 4 or 8 bytes off a 16-byte boundary
// (4-byte-aligned images must not fault).
enum class FStep { Quad, QuadUnaligned, Pixel4, Pixel8 };
inline const char* fstepName(FStep s) {
    return s == FStep::Quad ? "4-pixel" : s == FStep::QuadUnaligned ? "4-pixel, unaligned sources"
                                      : s == FStep::Pixel4          ? "1-pixel, 4-byte-aligned images"
                                                                    : "1-pixel, 8-byte-aligned images";
}
inline bool isPixelStep(FStep s) { return s == FStep::Pixel4 || s == FStep::Pixel8; }

inline bool sameFloatBits(float a, float b) { return (a != a && b != b) || std::memcmp(&a, &b, 4) == 0; }
inline bool samePixelF(const Rgbaf& a, const Rgbaf& b) {
    return sameFloatBits(a.r, b.r) && sameFloatBits(a.g, b.g) && sameFloatBits(a.b, b.b) && sameFloatBits(a.a, b.a);
}
inline std::string show(const Rgbaf& p) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g, %.9g)", p.r, p.g, p.b, p.a);
    return buf;
}

template <PixelType T>
std::vector<Rgbaf> runFloatRow(IsaLevel level, std::int32_t mode, float opacity, const std::vector<Rgbaf>& b,
                               const std::vector<Rgbaf>& s, FStep step) {
    const std::size_t n = b.size();
    const std::size_t srcShift = step == FStep::QuadUnaligned ? 4 : step == FStep::Pixel4 ? 4 : step == FStep::Pixel8 ? 8 : 0;
    const std::size_t dstShift = step == FStep::Pixel4 ? 4 : step == FStep::Pixel8 ? 8 : 0;
    RowBuffer bb(16 * n, srcShift), sb(16 * n, srcShift), db(16 * n, dstShift);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(bb.data() + 16 * i, floatsOf<T>(b[i]).data(), 16);
        std::memcpy(sb.data() + 16 * i, floatsOf<T>(s[i]).data(), 16);
    }
    const RowViews v = rowViews(std::int32_t(n), 16, db.data(), bb.data(), sb.data());
    Progress progress;
    EXPECT_TRUE(blendEntries(level)->entries[int(T)](v.d, v.b, v.s, v.d.bounds, progress, mode, opacity));
    std::vector<Rgbaf> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        Pixel4f p;
        std::memcpy(p.v, db.data() + 16 * i, 16);
        out[i] = rgbaOf<T>(p);
    }
    return out;
}

// The same for a pixel type chosen at run time.
inline std::vector<Rgbaf> runFloatRowOf(PixelType type, IsaLevel level, std::int32_t mode, float opacity,
                                        const std::vector<Rgbaf>& b, const std::vector<Rgbaf>& s, FStep step) {
    return visitPixelType(type, [&]<PixelType T>() { return runFloatRow<T>(level, mode, opacity, b, s, step); });
}

}  // namespace OV::Image::BlendTest
