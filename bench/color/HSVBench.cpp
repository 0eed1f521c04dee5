// HSV correction rows per build against the portable rows and memcpy of the
// same bytes, on one 1920x1080 or 3840x2160 frame, 8-bit and float, one thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>

#include "bench/support/BenchFrame.h"
#include "image/color/HSV.h"

namespace {

using namespace OV::Image;

using Frame = OV::Bench::BenchFrame;

// Arguments: pixel type, build (IsaLevel, or -1 for memcpy), effect setting (1) or a general one (0),
// frame width and height.
void BM_Hsvcc(benchmark::State& state) {
    const PixelType type = static_cast<PixelType>(state.range(0));
    const int build = static_cast<int>(state.range(1));
    // Nonzero range(2) selects the effect's setting (0, 0, 1). Zero selects a general one (0.2,
    // 0.7, 0.9).
    const HsvccParams params = state.range(2) ? HsvccParams{0.0f, 0.0f, 1.0f} : HsvccParams{0.2f, 0.7f, 0.9f};
    // Only builds above 0 are checked against the processor, so memcpy (-1) and the portable rows
    // (0) always run.
    if (build > 0 && !(cpuFeatures() & isaLevelBit(static_cast<IsaLevel>(build)))) {
        state.SkipWithError("build not offered by this processor");
        return;
    }
    Frame frame(type, static_cast<int>(state.range(3)), static_cast<int>(state.range(4)));
    const ImageView dst = frame.view(frame.dst.get()), src = frame.view(frame.src.get());
    const Rect area{0, 0, frame.width, frame.height};
    Progress quiet;
    // The build branch is chosen inside the loop, on each iteration, so all three paths carry the
    // same loop overhead.
    for (auto _ : state) {
        if (build < 0) {
            std::memcpy(frame.dst.get(), frame.src.get(), frame.bytes);
        } else if (build == 0) {
            hsvccPortableRows(type)(dst, src, area, params, quiet);
        } else {
            // The entry takes the hue shift, saturation and value factors as separate arguments,
            // not as the params struct.
            hsvccEntries(static_cast<IsaLevel>(build))
                ->entries[static_cast<int>(type)](dst, src, area, quiet, params.hueShift, params.saturationFactor,
                                                  params.valueFactor);
        }
        benchmark::DoNotOptimize(frame.dst.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame.bytes));
    state.SetLabel(build < 0 ? "memcpy" : isaLevelName(static_cast<IsaLevel>(build)));
}

void hsvArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"type", "build", "effect", "w", "h"});
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (PixelType t : {PixelType::RGBA_U8, PixelType::RGBA_F32})
            for (int build : {-1, 0, 1, 2, 3})
                for (int effect : {1, 0}) {
                    // The copy does not depend on the setting, so memcpy keeps only effect 1: 1 +
                    // 4 x 2 = 9 runs per size and type.
                    if (build < 0 && effect == 0) continue;
                    b->Args({static_cast<int>(t), build, effect, w, h});
                }
}

BENCHMARK(BM_Hsvcc)->Apply(hsvArgs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
