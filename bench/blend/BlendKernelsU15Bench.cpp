// The 15-bit blend kernels, one thread, one 3840x2160 frame: each type and
// build in Normal (and, for RGBA_U15, StencilLuma, SoftLight, Hue and
// Luminosity), next to memcpy of the three images' bytes (backdrop, top and
// destination: 3 x 66 MB) and of one image.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "image/CpuFeatures.h"
#include "image/blend/BlendEntries.h"

namespace {

using namespace OV::Image;

constexpr int kWidth = 3840, kHeight = 2160;
constexpr std::size_t kImageBytes = std::size_t(kWidth) * kHeight * 8;

struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, Free>;

Buffer randomBuffer(std::size_t bytes, unsigned seed) {
    Buffer b(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
    std::mt19937 rng(seed);
    // Samples within 0..32768, alphas mostly opaque: the ordinary case.
    auto* s = reinterpret_cast<std::uint16_t*>(b.get());
    for (std::size_t i = 0; i < bytes / 2; ++i) s[i] = std::uint16_t(rng() % 32769);
    return b;
}

ImageView view(std::uint8_t* p) {
    ImageView v;
    v.bounds = Rect{0, 0, kWidth, kHeight};
    v.pixels = p;
    v.rowBytes = std::int64_t(kWidth) * 8;
    return v;
}

// Arguments: pixel type, build (IsaLevel), mode.
void BM_BlendU15(benchmark::State& state) {
    const PixelType type = static_cast<PixelType>(state.range(0));
    const IsaLevel build = static_cast<IsaLevel>(state.range(1));
    const auto mode = static_cast<std::int32_t>(state.range(2));
    if (!(cpuFeatures() & isaLevelBit(build))) {
        state.SkipWithError("build not offered by this processor");
        return;
    }
    Buffer b = randomBuffer(kImageBytes, 1), s = randomBuffer(kImageBytes, 2), d = randomBuffer(kImageBytes, 3);
    const BlendEntry entry = blendEntries(build)->entries[static_cast<int>(type)];
    Progress quiet;
    for (auto _ : state) {
        entry(view(d.get()), view(b.get()), view(s.get()), Rect{0, 0, kWidth, kHeight}, quiet, mode, 0.8f);
        benchmark::DoNotOptimize(d.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(3 * kImageBytes));
    state.SetLabel(isaLevelName(build));
}

// Argument: images copied (3: the blend's three images' bytes; 1: one image).
void BM_Memcpy(benchmark::State& state) {
    const std::size_t bytes = kImageBytes * std::size_t(state.range(0));
    Buffer src = randomBuffer(bytes, 4), dst = randomBuffer(bytes, 5);
    for (auto _ : state) {
        std::memcpy(dst.get(), src.get(), bytes);
        benchmark::DoNotOptimize(dst.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void blendArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"type", "build", "mode"});
    for (PixelType t : {PixelType::RGBA_U15, PixelType::BGRA_U15, PixelType::ARGB_U15})
        for (int build : {1, 2, 3}) b->Args({static_cast<int>(t), build, 0});
    for (int mode : {31, 15, 26, 29})
        for (int build : {1, 2, 3}) b->Args({static_cast<int>(PixelType::RGBA_U15), build, mode});
}

BENCHMARK(BM_Memcpy)->ArgName("images")->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendU15)->Apply(blendArgs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
