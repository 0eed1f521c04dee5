// Blend kernels of RGBA_U8 and RGBA_F32 per mode family and build against the
// portable drivers and memcpy (and of BGRA_U8 and BGRA_F32, which have no
// portable path, against memcpy), one thread, 1920x1080 and 3840x2160,
// destination 16-byte aligned, 4 bytes off, and (8-bit) 1 byte off (every
// pixel through the 1-pixel step: the worst case).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "image/CpuFeatures.h"
#include "image/blend/BlendEntries.h"
#include "image/blend/BlendRows.h"

namespace {

using namespace OV::Image;

struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, Free>;

Buffer allocate(std::size_t bytes) { return Buffer(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes + 64))); }

// Arguments: pixel type, height (1080 or 2160), destination offset in bytes,
// mode, build (IsaLevel, or -1 for memcpy of the same traffic: 1.5 frames
// copied, three frames moved).
void BM_Blend(benchmark::State& state) {
    const PixelType type = static_cast<PixelType>(state.range(0));
    const int height = static_cast<int>(state.range(1)), width = height * 16 / 9;
    const int offset = static_cast<int>(state.range(2));
    const std::int32_t mode = static_cast<std::int32_t>(state.range(3));
    const int build = static_cast<int>(state.range(4));
    const std::size_t z = pixelSize(type);
    const std::size_t bytes = std::size_t(width) * height * z;
    Buffer b = allocate(bytes), s = allocate(bytes), d = allocate(bytes + bytes / 2);
    std::mt19937 rng(1);
    if (z == 16) {
        std::uniform_real_distribution<float> f(0.0f, 1.0f);
        for (std::size_t i = 0; i < bytes / 4; ++i) {
            const float bv = f(rng), sv = f(rng);
            std::memcpy(b.get() + 4 * i, &bv, 4);
            std::memcpy(s.get() + 4 * i, &sv, 4);
        }
    } else {
        for (std::size_t i = 0; i < bytes; ++i) {
            b.get()[i] = std::uint8_t(rng());
            s.get()[i] = std::uint8_t(rng());
        }
    }
    std::memset(d.get(), 0, bytes + bytes / 2);
    auto view = [&](std::uint8_t* p) {
        SourceView v;
        v.bounds = Rect{0, 0, width, height};
        v.pixels = p;
        v.rowBytes = std::int64_t(width) * std::int64_t(z);
        return v;
    };
    const SourceView bv = view(b.get()), sv = view(s.get()), dv = view(d.get() + offset);
    const Rect area{0, 0, width, height};
    Progress progress;
    const float opacity = 0.8f;

    if (build < 0) {
        for (auto _ : state) {
            std::memcpy(d.get(), b.get(), bytes);
            std::memcpy(d.get() + bytes, s.get(), bytes / 2);
            benchmark::ClobberMemory();
        }
    } else if (build == static_cast<int>(IsaLevel::Portable)) {
        alignas(16) static const std::uint8_t zero[16] = {};
        SourceView bz = bv, sz = sv;
        bz.zeroPixel = sz.zeroPixel = zero;
        for (auto _ : state) {
            blendRowsPortableByMode(type, mode, dv, bz, sz, area, PortableBlendParams{opacity}, progress);
            benchmark::ClobberMemory();
        }
    } else {
        const IsaLevel level = static_cast<IsaLevel>(build);
        if (!(hardwareCpuFeatures() & isaLevelBit(level))) {
            state.SkipWithError("processor lacks this build");
            return;
        }
        const BlendEntry entry = blendEntries(level)->entries[static_cast<int>(type)];
        if (!entry(dv, bv, sv, area, progress, mode, opacity)) {
            state.SkipWithError("no kernel for this mode");
            return;
        }
        for (auto _ : state) {
            entry(dv, bv, sv, area, progress, mode, opacity);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(3 * bytes));
}

// One mode per family: Normal, StencilLuma (the effect's stages), Multiply
// (simple separable), ColorBurn (dividing), SoftLight, Darken, the classic
// burn, Hue (colour component), StencilAlpha, LuminescentPremul.
const std::int32_t kModes[] = {0, 31, 2, 3, 15, 1, 4, 26, 30, 35};

void blendArgs(benchmark::internal::Benchmark* bm) {
    bm->ArgNames({"type", "height", "offset", "mode", "build"});
    const int u8 = static_cast<int>(PixelType::RGBA_U8), f32 = static_cast<int>(PixelType::RGBA_F32);
    for (int height : {1080, 2160}) {
        bm->Args({u8, height, 0, 0, -1});
        for (std::int32_t mode : kModes)
            for (int build : {0, 1, 2, 3}) bm->Args({u8, height, 0, mode, build});
        for (std::int32_t mode : {0, 31}) {
            for (int build : {1, 3}) bm->Args({u8, height, 4, mode, build});
            bm->Args({u8, height, 1, mode, 3});  // the all-1-pixel worst case
        }
        bm->Args({u8, height, 1, 26, 3});
    }
    bm->Args({f32, 2160, 0, 0, -1});
    for (std::int32_t mode : kModes)
        for (int build : {0, 1, 2, 3}) bm->Args({f32, 2160, 0, mode, build});
    bm->Args({f32, 2160, 4, 0, 3});  // rows 4 bytes off: every pixel through the 1-pixel step
}

BENCHMARK(BM_Blend)->Apply(blendArgs)->Unit(benchmark::kMillisecond);

// The library-only types (BGRA_U8, BGRA_F32), 3840x2160, one thread, aligned
// rows: one mode per family and build, and memcpy of the same traffic.
// Arguments: pixel type index, mode, build (IsaLevel, or -1 for memcpy).
void BM_BlendLibraryType(benchmark::State& state) {
    const auto type = static_cast<PixelType>(state.range(0));
    const std::int32_t mode = static_cast<std::int32_t>(state.range(1));
    const int build = static_cast<int>(state.range(2));
    const int width = 3840, height = 2160;
    const std::size_t z = pixelSize(type), bytes = std::size_t(width) * height * z;
    Buffer b = allocate(bytes), s = allocate(bytes), d = allocate(bytes + bytes / 2);
    std::mt19937 rng(1);
    if (sampleTypeOf(type) == SampleType::F32) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (std::size_t i = 0; i < bytes / 4; ++i) {
            const float x = unit(rng), y = unit(rng);
            std::memcpy(b.get() + 4 * i, &x, 4);
            std::memcpy(s.get() + 4 * i, &y, 4);
        }
    } else {
        for (std::size_t i = 0; i < bytes; ++i) {
            b.get()[i] = std::uint8_t(rng());
            s.get()[i] = std::uint8_t(rng());
        }
    }
    std::memset(d.get(), 0, bytes + bytes / 2);
    auto view = [&](std::uint8_t* p) {
        ImageView v;
        v.bounds = Rect{0, 0, width, height};
        v.pixels = p;
        v.rowBytes = std::int64_t(width) * std::int64_t(z);
        return v;
    };
    const ImageView bv = view(b.get()), sv = view(s.get()), dv = view(d.get());
    Progress progress;
    if (build < 0) {
        for (auto _ : state) {
            std::memcpy(d.get(), b.get(), bytes);
            std::memcpy(d.get() + bytes, s.get(), bytes / 2);
            benchmark::ClobberMemory();
        }
    } else {
        const IsaLevel level = static_cast<IsaLevel>(build);
        if (!(hardwareCpuFeatures() & isaLevelBit(level))) {
            state.SkipWithError("processor lacks this build");
            return;
        }
        const BlendEntry entry = blendEntries(level)->entries[static_cast<int>(type)];
        for (auto _ : state) {
            entry(dv, bv, sv, Rect{0, 0, width, height}, progress, mode, 0.8f);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(3 * bytes));
}

void libraryTypeArgs(benchmark::internal::Benchmark* bm) {
    bm->ArgNames({"type", "mode", "build"});
    for (int type : {static_cast<int>(PixelType::BGRA_U8), static_cast<int>(PixelType::BGRA_F32)}) {
        bm->Args({type, 0, -1});
        for (std::int32_t mode : kModes)
            for (int build : {1, 2, 3}) bm->Args({type, mode, build});
        for (std::int32_t mode : {32, 33, 34}) bm->Args({type, mode, 3});
    }
}

BENCHMARK(BM_BlendLibraryType)->Apply(libraryTypeArgs)->Unit(benchmark::kMillisecond);

}  // namespace
