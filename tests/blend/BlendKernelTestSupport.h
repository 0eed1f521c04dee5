#pragma once
// Running the blend kernels of one build directly through its entry block,
// on rows laid out so that the row driver takes the step a test wants: a
// 16-byte-aligned destination runs 4-pixel steps, an odd destination address
// runs every pixel through the 1-pixel step.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/CpuFeatures.h"
#include "image/blend/BlendEntries.h"
#include "tests/blend/BlendTestSupport.h"

namespace OV::Image::BlendTest {

inline std::vector<IsaLevel> kernelBuilds() {
    std::vector<IsaLevel> out;
    for (IsaLevel l : {IsaLevel::SSE2, IsaLevel::SSSE3, IsaLevel::SSE4_1})
        if (hardwareCpuFeatures() & isaLevelBit(l)) out.push_back(l);
    return out;
}

enum class Step { Quad, QuadUnaligned, Pixel };
inline const char* stepName(Step s) {
    return s == Step::Quad ? "4-pixel" : s == Step::QuadUnaligned ? "4-pixel, unaligned sources" : "1-pixel";
}

// 16-byte-aligned storage with `shift` bytes before the first pixel.
class RowBuffer {
public:
    RowBuffer(std::size_t bytes, std::size_t shift) : raw_(bytes + shift + 32, 0) {
        const auto addr = reinterpret_cast<std::uintptr_t>(raw_.data());
        base_ = raw_.data() + ((16 - addr % 16) % 16) + shift;
    }
    std::uint8_t* data() { return base_; }

private:
    std::vector<std::uint8_t> raw_;
    std::uint8_t* base_;
};

// The destination, backdrop and source views of one row of n pixels of
// `pixelBytes` each, as the kernel entries take them.
struct RowViews {
    ImageView d, b, s;
};
inline RowViews rowViews(std::int32_t n, std::size_t pixelBytes, void* d, void* b, void* s) {
    RowViews v;
    for (auto [view, pixels] : {std::pair{&v.d, d}, std::pair{&v.b, b}, std::pair{&v.s, s}}) {
        view->bounds = {0, 0, n, 1};
        view->rowBytes = std::int64_t(pixelBytes) * n;
        view->pixels = static_cast<std::uint8_t*>(pixels);
    }
    return v;
}

// One row of n pixel pairs through mode `mode` of `type` in `level`, for any
// pixel size: put(p, px) lays a pixel out in memory, get(p) reads one back.
// The unaligned sources sit one pixel off the 16-byte grid; the destination
// of the 1-pixel step one sample off it, where it never reaches the grid.
template <class Px, class Put, class Get>
std::vector<Px> runKernelRowOf(PixelType type, std::size_t pixelBytes, IsaLevel level, std::int32_t mode,
                               float opacity, const std::vector<Px>& b, const std::vector<Px>& s, Step step, Put put,
                               Get get) {
    const std::size_t n = b.size();
    const std::size_t srcShift = step == Step::QuadUnaligned ? pixelBytes : 0;
    const std::size_t dstShift = step == Step::Pixel ? pixelBytes / 4 : 0;
    RowBuffer bb(pixelBytes * n, srcShift), sb(pixelBytes * n, srcShift), db(pixelBytes * n, dstShift);
    for (std::size_t i = 0; i < n; ++i) {
        put(bb.data() + pixelBytes * i, b[i]);
        put(sb.data() + pixelBytes * i, s[i]);
    }
    const RowViews v = rowViews(std::int32_t(n), pixelBytes, db.data(), bb.data(), sb.data());
    Progress progress;
    EXPECT_TRUE(blendEntries(level)->entries[int(type)](v.d, v.b, v.s, v.d.bounds, progress, mode, opacity));
    std::vector<Px> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = get(db.data() + pixelBytes * i);
    return out;
}

// One row of n pixel pairs through mode `mode` of type T in `level`.
template <PixelType T>
std::vector<Rgba8> runKernelRow(IsaLevel level, std::int32_t mode, float opacity, const std::vector<Rgba8>& b,
                                const std::vector<Rgba8>& s, Step step) {
    return runKernelRowOf(
        T, 4, level, mode, opacity, b, s, step,
        [](std::uint8_t* p, Rgba8 v) { std::memcpy(p, bytesOf<T>(v).data(), 4); },
        [](const std::uint8_t* p) {
            std::uint32_t w;
            std::memcpy(&w, p, 4);
            return rgbaOf<T>(w);
        });
}

// One pixel pair through the given step (the pair repeated over a 4-pixel run).
template <PixelType T>
Rgba8 runKernelPixel(IsaLevel level, std::int32_t mode, float opacity, Rgba8 b, Rgba8 s, Step step) {
    const std::size_t n = step == Step::Pixel ? 1 : 4;
    return runKernelRow<T>(level, mode, opacity, std::vector<Rgba8>(n, b), std::vector<Rgba8>(n, s), step)[0];
}

// Pixels of 16-bit samples: (R, G, B, A) laid out in type T's memory order,
// and read back.
template <PixelType T, class Px> std::array<std::uint8_t, 8> bytesOf16(const Px& p) {
    using Tr = PixelTraits<T>;
    std::uint16_t w[4];
    w[Tr::r] = std::uint16_t(p.r);
    w[Tr::g] = std::uint16_t(p.g);
    w[Tr::b] = std::uint16_t(p.b);
    w[Tr::a] = std::uint16_t(p.a);
    std::array<std::uint8_t, 8> out;
    std::memcpy(out.data(), w, 8);
    return out;
}
template <PixelType T, class Px> Px pixel16At(const std::uint8_t* p) {
    using Tr = PixelTraits<T>;
    std::uint16_t w[4];
    std::memcpy(w, p, 8);
    return {w[Tr::r], w[Tr::g], w[Tr::b], w[Tr::a]};
}

// A worked example of a kernel: both 4-pixel steps give `quad`, the 1-pixel
// step `pixel`.
template <class Px> struct KernelExample {
    std::int32_t mode;
    Px backdrop, top;
    float opacity;
    Px quad;   // both 4-pixel steps
    Px pixel;  // the 1-pixel step
    bool alphaOnly = false;  // the example gives the alpha alone
};

// Every example on every build and step; run(level, mode, opacity, backdrop,
// top, step) gives the kernel's pixel.
template <class Examples, class Run> void checkKernelExamples(const Examples& examples, Run run) {
    for (IsaLevel level : kernelBuilds())
        for (const auto& e : examples)
            for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel}) {
                const auto want = step == Step::Pixel ? e.pixel : e.quad;
                auto got = run(level, e.mode, e.opacity, e.backdrop, e.top, step);
                if (e.alphaOnly) got = {want.r, want.g, want.b, got.a};
                EXPECT_EQ(got, want) << isaLevelName(level) << ", mode " << e.mode << ", " << stepName(step) << ", "
                                     << e.backdrop << " under " << e.top << " at " << e.opacity;
            }
}

}  // namespace OV::Image::BlendTest
