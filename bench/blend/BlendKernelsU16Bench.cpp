// The 16-bit blend kernels of each type and build on one 3840x2160 frame, one
// thread, through their entry blocks, next to memcpy of the three images'
// bytes (backdrop, layer and destination) in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "image/blend/BlendEntries.h"

namespace {

using namespace OV::Image;

// Eight bytes per pixel (four 16-bit samples): 3840 x 2160 x 8 = 66,355,200 bytes, which is 64 x
// 1,036,800, a multiple of the 64-byte alignment that aligned_alloc needs.
constexpr int kWidth = 3840, kHeight = 2160;
constexpr std::size_t kImageBytes = std::size_t(kWidth) * kHeight * 8;

struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, Free>;

// Fills the buffer with 32-bit mt19937 words, four bytes at a time, so bytes must be a multiple of
// 4. Every 16-bit sample, alpha included, takes any value from 0 to 65535.
Buffer randomBuffer(std::size_t bytes, unsigned seed) {
    Buffer b(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < bytes; i += 4) {
        const std::uint32_t v = rng();
        std::memcpy(b.get() + i, &v, 4);
    }
    return b;
}

// rowBytes is exactly width x 8, so the rows are packed with no padding between them.
ImageView viewOf(std::uint8_t* p) {
    ImageView v;
    v.bounds = Rect{0, 0, kWidth, kHeight};
    v.pixels = p;
    v.rowBytes = std::int64_t(kWidth) * 8;
    return v;
}

// Arguments: pixel type, mode, build (IsaLevel).
void BM_BlendU16(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const auto mode = static_cast<std::int32_t>(state.range(1));
    const IsaLevel level = static_cast<IsaLevel>(state.range(2));
    if (!(hardwareCpuFeatures() & isaLevelBit(level))) {
        state.SkipWithError("processor lacks this build");
        return;
    }
    // The three image buffers are static, so they are allocated and filled once, on the first
    // call. Every argument set then shares them, and the 3 x 66 MB random fill stays outside each
    // timed loop. The const applies to the unique_ptr, not to the bytes, so the blend can still
    // write through dst.
    static const Buffer backdrop = randomBuffer(kImageBytes, 1), layer = randomBuffer(kImageBytes, 2);
    static const Buffer dst = randomBuffer(kImageBytes, 3);
    const ImageView d = viewOf(dst.get()), b = viewOf(backdrop.get()), s = viewOf(layer.get());
    // The entry block is indexed by the pixel type's integer value, which comes straight from
    // range(0).
    const BlendEntry entry = blendEntries(level)->entries[type];
    Progress progress;
    for (auto _ : state) {
        // The area is the destination's bounds, so every call blends the whole frame at opacity
        // 0.8.
        entry(d, b, s, d.bounds, progress, mode, 0.8f);
        benchmark::ClobberMemory();
    }
    // Counts three images per iteration: backdrop and layer are read and the destination is
    // written, 3 x 66,355,200 bytes.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(3 * kImageBytes));
}

void BM_MemcpyThreeImages(benchmark::State& state) {
    static const Buffer from = randomBuffer(3 * kImageBytes, 4);
    static const Buffer to = randomBuffer(3 * kImageBytes, 5);
    for (auto _ : state) {
        std::memcpy(to.get(), from.get(), 3 * kImageBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(3 * kImageBytes));
}

void blendArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"type", "mode", "build"});
    // Normal in every family and build; a light, a heavy and a mask mode on RGBA_U16.
    for (PixelType t : {PixelType::RGBA_U16, PixelType::BGRA_U16, PixelType::ARGB_U16})
        for (IsaLevel level : {IsaLevel::SSE2, IsaLevel::SSSE3, IsaLevel::SSE4_1})
            b->Args({static_cast<int>(t), 0, static_cast<int>(level)});
    // Each of these four modes runs on only two builds: 4 x 2 = 8 runs, after the 3 x 3 = 9 Normal
    // runs.
    for (int mode : {2, 15, 26, 31})
        for (IsaLevel level : {IsaLevel::SSE2, IsaLevel::SSE4_1})
            b->Args({static_cast<int>(PixelType::RGBA_U16), mode, static_cast<int>(level)});
}

BENCHMARK(BM_MemcpyThreeImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendU16)->Apply(blendArgs)->Unit(benchmark::kMillisecond);

}  // namespace
