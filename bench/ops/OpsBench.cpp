// Each image operation per build on one 3840x2160 frame, one thread, next to
// memcpy of one frame of the same pixel type and a sort-free scalar 3x3
// median (a min/max network per channel, edges clamped).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "image/ops/Ops.h"

namespace {

using namespace OV::Image;

// Every operation runs over this whole frame. With a 4-byte pixel that is 33,177,600 bytes per
// buffer.
constexpr int kWidth = 3840, kHeight = 2160;

// Buffers come from aligned_alloc, so they must be released with free and not delete.
struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, Free>;

// Holds three sources and one destination, so the operations can take up to three inputs.
struct Frame4K {
    explicit Frame4K(PixelType t) : type(t), bytes(std::size_t(kWidth) * kHeight * pixelSize(t)) {
        // One generator seeded once feeds all three sources in turn: they differ from each other
        // but repeat from run to run.
        std::mt19937 rng(1);
        for (auto& b : src) {
            b.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
            if (sampleTypeOf(t) == SampleType::F32) {
                std::uniform_real_distribution<float> f(0.0f, 1.0f);
                for (std::size_t i = 0; i < bytes / 4; ++i) {
                    const float v = f(rng);
                    std::memcpy(b.get() + 4 * i, &v, 4);
                }
            } else {
                for (std::size_t i = 0; i < bytes; ++i) b.get()[i] = std::uint8_t(rng());
            }
        }
        // Writing the destination once here maps its pages before timing starts, so the first
        // iteration does not pay for them.
        dst.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
        std::memset(dst.get(), 0, bytes);
    }
    ImageView view(std::uint8_t* p) const {
        ImageView v;
        v.bounds = Rect{0, 0, kWidth, kHeight};
        v.pixels = p;
        v.rowBytes = std::int64_t(kWidth) * std::int64_t(pixelSize(type));
        return v;
    }
    PixelType type;
    std::size_t bytes;
    Buffer src[3], dst;
};

// These values are benchmark arguments. opsArgs loops from kSolidFill to kClampedRatioGain, so an
// operation added after kClampedRatioGain is never registered by that loop.
enum Kind : int {
    kMemcpy = 0, kSolidFill, kLinearGradient, kRadialGradient, kGradientMap, kEdgeMagnitude, kEdgeMagnitudeInverse,
    kAbsDifference, kMedian3x3, kMedianSharpen, kMedianDifferenceBlend, kClampedRatioGain, kScalarMedian
};

// The sort-free scalar median of 8-bit pixels: per channel, a min/max
// network on clamped taps, plain C++ without vectors.
void scalarMedianU8(const std::uint8_t* src, std::uint8_t* dst) {
    const auto lo = [](int a, int b) { return a < b ? a : b; };
    const auto hi = [](int a, int b) { return a > b ? a : b; };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                // Taps in row-major order: k % 3 gives the column offset and k / 3 the row offset.
                // For example, k = 5 is (x + 1, y).
                int t[9];
                for (int k = 0; k < 9; ++k) {
                    // Edges clamp. At x = 0, the taps k = 0, 3 and 6 read column 0 twice.
                    const int cx = std::clamp(x + k % 3 - 1, 0, kWidth - 1);
                    const int cy = std::clamp(y + k / 3 - 1, 0, kHeight - 1);
                    t[k] = src[(std::size_t(cy) * kWidth + cx) * 4 + c];
                }
                int mn[3], md[3], mx[3];
                // Sorts each tap row into min, middle and max with three compares. For the row 7,
                // 3, 5: a = 3, b = 5, mn = 3, s = 7, md = 5, mx = 7.
                for (int r = 0; r < 3; ++r) {
                    const int a = lo(t[3 * r + 1], t[3 * r + 2]), b = hi(t[3 * r + 1], t[3 * r + 2]);
                    mn[r] = lo(t[3 * r], a);
                    const int s = hi(t[3 * r], a);
                    md[r] = lo(s, b);
                    mx[r] = hi(s, b);
                }
                const int m = hi(lo(md[0], md[1]), lo(hi(md[0], md[1]), md[2]));
                // The 3x3 median is the median of three values: the largest row minimum, the
                // median of the row medians, and the smallest row maximum. For rows {1,2,3},
                // {4,5,6}, {7,8,9}: p = 7, m = 5, q = 3, and the result is 5.
                const int p = hi(hi(mn[0], mn[1]), mn[2]), q = lo(lo(mx[0], mx[1]), mx[2]);
                dst[(std::size_t(y) * kWidth + x) * 4 + c] = std::uint8_t(hi(lo(q, m), lo(hi(q, m), p)));
            }
}

// Arguments: pixel type, operation, build (IsaLevel).
void BM_Ops(benchmark::State& state) {
    const PixelType type = static_cast<PixelType>(state.range(0));
    const Kind kind = static_cast<Kind>(state.range(1));
    const IsaLevel level = static_cast<IsaLevel>(state.range(2));
    // memcpy and the scalar median use no build-specific code, so they always run. Every other
    // case is skipped when the processor lacks the build's feature bit.
    if (kind != kMemcpy && kind != kScalarMedian && !(hardwareCpuFeatures() & isaLevelBit(level))) {
        state.SkipWithError("processor lacks this build");
        return;
    }
    // Built and filled outside the timed loop, once for each argument set.
    Frame4K f(type);
    const ImageView d = f.view(f.dst.get()), a = f.view(f.src[0].get()), b = f.view(f.src[1].get()),
                    c = f.view(f.src[2].get());
    const Rect area{0, 0, kWidth, kHeight};
    Progress progress;
    const float rgb[12] = {0.1f, 0.2f, 0.3f, 0.9f, 0.5f, 0.1f, 0.2f, 0.8f, 0.4f, 1.0f, 0.7f, 0.6f};
    const float stops[2] = {0.25f, 0.75f}, points[4] = {100, 50, 3500, 2000}, centre[2] = {1920, 1080};
    const float thresholds[4] = {0.1f, 0.3f, 0.6f, 0.9f};
    // Each operation's table is indexed by the pixel type's value.
    const OpsEntryBlocks* blocks = ops::entryBlocks(level);
    const int v = static_cast<int>(type);
    // Stays 0 for solid fill and the gradients, which only write, so their byte rate counts just
    // the destination.
    int sources = 0;
    for (auto _ : state) {
        switch (kind) {
        case kMemcpy: std::memcpy(f.dst.get(), f.src[0].get(), f.bytes); sources = 1; break;
        case kSolidFill: blocks->solidFill->entries[v](d, area, progress, rgb); break;
        case kLinearGradient: blocks->linearGradient->entries[v](d, area, progress, stops, rgb, points); break;
        case kRadialGradient:
            blocks->radialGradient->entries[v](d, area, progress, centre, rgb, 600.0f, 900.0f, 1.2f);
            break;
        case kGradientMap: blocks->gradientMap->entries[v](d, a, area, progress, thresholds, rgb); sources = 1; break;
        case kEdgeMagnitude: blocks->edgeMagnitude->entries[v](d, a, b, area, progress, 0.2f); sources = 2; break;
        case kEdgeMagnitudeInverse:
            blocks->edgeMagnitudeInverse->entries[v](d, a, b, area, progress, 0.2f);
            sources = 2;
            break;
        case kAbsDifference: blocks->absDifference->entries[v](d, a, b, area, progress); sources = 2; break;
        case kMedian3x3: blocks->median3x3->entries[v](d, a, area, progress); sources = 1; break;
        case kMedianSharpen: blocks->medianSharpen->entries[v](d, a, area, progress, 0.7f); sources = 1; break;
        case kMedianDifferenceBlend:
            blocks->medianDifferenceBlend->entries[v](d, a, b, area, progress, 0.7f);
            sources = 2;
            break;
        case kClampedRatioGain:
            blocks->clampedRatioGain->entries[v](d, a, b, c, area, progress, 0.6f);
            sources = 3;
            break;
        case kScalarMedian: scalarMedianU8(f.src[0].get(), f.dst.get()); sources = 1; break;
        }
        // Makes the compiler treat the destination as read, so it cannot drop the work of an
        // iteration.
        benchmark::ClobberMemory();
    }
    // Bytes moved: the sources read and the destination written.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.bytes) * (sources + 1));
}

// Registers, for each pixel type, memcpy, then every operation at SSE2 and SSE4_1 (solid fill at
// SSE2 only). That is 22 runs per type, or 66 in all, plus one scalar median on RGBA_U8, because
// scalarMedianU8 reads 8-bit samples.
void opsArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"type", "op", "build"});
    for (PixelType t : {PixelType::RGBA_U8, PixelType::RGBA_U16, PixelType::RGBA_F32}) {
        b->Args({static_cast<int>(t), kMemcpy, 0});
        for (int k = kSolidFill; k <= kClampedRatioGain; ++k)
            for (IsaLevel l : {IsaLevel::SSE2, IsaLevel::SSE4_1})
                if (k != kSolidFill || l == IsaLevel::SSE2) b->Args({static_cast<int>(t), k, static_cast<int>(l)});
    }
    b->Args({static_cast<int>(PixelType::RGBA_U8), kScalarMedian, 0});
}
// Reports wall time in milliseconds.
BENCHMARK(BM_Ops)->Apply(opsArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
