// Balance rows of each variant per build against the portable rows and memcpy
// of the same bytes, on one 1920x1080 frame, 8-bit and float.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/support/BenchFrame.h"
#include "image/color/Balance.h"

namespace {

using namespace OV::Image;

// The frame size comes from the shared BenchFrame support header.
constexpr int kWidth = OV::Bench::kFrameWidth, kHeight = OV::Bench::kFrameHeight;
using Frame = OV::Bench::BenchFrame;

// Arguments: pixel type, variant, build (IsaLevel, or -1 for memcpy).
void BM_Balance(benchmark::State& state) {
    const PixelType type = static_cast<PixelType>(state.range(0));
    const BalanceVariant variant = static_cast<BalanceVariant>(state.range(1));
    const int build = static_cast<int>(state.range(2));
    Frame frame(type);
    const ImageView dst = frame.view(frame.dst.get()), src = frame.view(frame.src.get());
    const Rect area{0, 0, kWidth, kHeight};
    Progress progress;
    // The effect's clamp map, gamma 2.2 for the gamma variants.
    const float scale = 18.181816f, offset = -1.9999998f, gamma = 2.2f;

    // Build -1 times a plain copy of the frame's bytes, as the baseline.
    if (build < 0) {
        for (auto _ : state) {
            std::memcpy(frame.dst.get(), frame.src.get(), frame.bytes);
            benchmark::ClobberMemory();
        }
    } else if (build == static_cast<int>(IsaLevel::Portable)) {
        const SampleType st = sampleTypeOf(type);
        // For integer types, the portable parameters take the offset scaled by sampleUnit; for
        // float, the offset is used as given. The exponent from balanceExponent is computed once,
        // outside the loop. The per-build entry below is instead passed raw scale, offset and
        // gamma on every call.
        const PortableBalanceParams p{scale, st == SampleType::F32 ? offset : offset * sampleUnit(st),
                                      balanceExponent(gamma)};
        for (auto _ : state) {
            balanceRowsPortable(type, variant, dst, src, area, p, progress);
            benchmark::ClobberMemory();
        }
    } else {
        const IsaLevel level = static_cast<IsaLevel>(build);
        if (!(hardwareCpuFeatures() & isaLevelBit(level))) {
            state.SkipWithError("processor lacks this build");
            return;
        }
        // Selects the scalar entry from the block of this build and variant, indexed by pixel
        // type.
        const BalanceScalarEntry entry = balanceEntryBlock(level, variant)->entries[static_cast<int>(type)].scalar;
        for (auto _ : state) {
            entry(dst, src, area, progress, scale, offset, gamma);
            benchmark::ClobberMemory();
        }
    }
    // Counts the frame's bytes once per iteration, the same figure for every build and for memcpy.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame.bytes));
}

// Each type gets one memcpy run plus kBalanceVariantCount x 3 builds.
void balanceArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"type", "variant", "build"});
    for (PixelType t : {PixelType::RGBA_U8, PixelType::RGBA_F32}) {
        b->Args({static_cast<int>(t), 0, -1});
        for (int variant = 0; variant < kBalanceVariantCount; ++variant)
            for (IsaLevel level : {IsaLevel::Portable, IsaLevel::SSE2, IsaLevel::SSE4_1})
                b->Args({static_cast<int>(t), variant, static_cast<int>(level)});
    }
}

BENCHMARK(BM_Balance)->Apply(balanceArgs)->Unit(benchmark::kMillisecond);

}  // namespace
