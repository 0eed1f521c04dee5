// LCh colour-range operations, one thread: each operation per build and
// sample type on a 1080p or 4K frame, next to memcpy of the destination's bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "image/color/LCh.h"

namespace {

using namespace OV::Image;

// Owns three 64-byte-aligned buffers of one frame: two random inputs and a zeroed destination.
// Each size is w x h x pixelSize; 1920 x 1080 and 3840 x 2160 are both multiples of 64.
struct Frame {
    Frame(PixelType t, int w, int h) : type(t), width(w), height(h), bytes(std::size_t(w) * h * pixelSize(t)) {
        for (auto* p : {&first, &second, &dst}) p->reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
        // One generator feeds both inputs in turn, so the second input continues the sequence and
        // differs from the first.
        std::mt19937 rng(1);
        for (auto* p : {&first, &second}) {
            // Float inputs are uniform in 0..1; every other sample type gets raw random bytes.
            if (sampleTypeOf(t) == SampleType::F32) {
                std::uniform_real_distribution<float> f(0.0f, 1.0f);
                for (std::size_t i = 0; i < bytes / 4; ++i) {
                    const float v = f(rng);
                    std::memcpy(p->get() + 4 * i, &v, 4);
                }
            } else {
                for (std::size_t i = 0; i < bytes; ++i) p->get()[i] = std::uint8_t(rng());
            }
        }
        std::memset(dst.get(), 0, bytes);
    }
    ImageView view(std::uint8_t* p) const {
        ImageView v;
        v.bounds = Rect{0, 0, width, height};
        v.pixels = p;
        // rowBytes is exactly width x pixelSize, so the rows are packed with no padding.
        v.rowBytes = std::int64_t(width) * std::int64_t(pixelSize(type));
        return v;
    }
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    PixelType type;
    int width, height;
    std::size_t bytes;
    std::unique_ptr<std::uint8_t, Free> first, second, dst;
};

// Arguments: operation (0-8, or -1 for memcpy), build (IsaLevel), sample type
// (RGBA order), height (1080 or 2160).
void BM_LCh(benchmark::State& state) {
    const int op = static_cast<int>(state.range(0));
    const IsaLevel build = static_cast<IsaLevel>(state.range(1));
    // The sample type index (0-3 from lchArgs) is combined with RGBA channel order.
    const PixelType type = makePixelType(ChannelOrder::RGBA, static_cast<SampleType>(state.range(2)));
    // A height of 2160 gives width 3840; any other height gives 1920.
    const int height = static_cast<int>(state.range(3)), width = height == 2160 ? 3840 : 1920;
    // The memcpy run (op -1, build 0) skips the processor check.
    if (op >= 0 && !(cpuFeatures() & isaLevelBit(build))) {
        state.SkipWithError("build not offered by this processor");
        return;
    }
    Frame frame(type, width, height);
    const ImageView dst = frame.view(frame.dst.get()), a = frame.view(frame.first.get()),
                    b = frame.view(frame.second.get());
    const Rect area{0, 0, width, height};
    // The same range is used by every range operation, so their timings are comparable.
    const LChRange range{{0.05f, 0.2f, 0.3f}, {0.2f, 0.8f, 0.8f}, {0.05f, 0.1f, 0.1f}};
    // The blocks are fetched for the build even in the memcpy run, where they go unused.
    const LChEntryBlocks* blocks = lchEntryBlocks(build);
    const int t = static_cast<int>(type);
    Progress quiet;
    for (auto _ : state) {
        // Ops 0-5 take both inputs and the range. Ops 6 and 7 also take three adjust values. The
        // default reads only the first input.
        switch (op) {
        case -1: std::memcpy(frame.dst.get(), frame.first.get(), frame.bytes); break;
        case 0: blocks->rangeMix->entries[t](dst, a, b, area, quiet, range); break;
        case 1: blocks->rangeMask->entries[t](dst, a, b, area, quiet, range); break;
        case 2: blocks->rangeMatte->entries[t](dst, a, b, area, quiet, range); break;
        case 3: blocks->rangeMixInverse->entries[t](dst, a, b, area, quiet, range); break;
        case 4: blocks->rangeMaskInverse->entries[t](dst, a, b, area, quiet, range); break;
        case 5: blocks->rangeMatteInverse->entries[t](dst, a, b, area, quiet, range); break;
        case 6: blocks->rangeLChAdjust->entries[t](dst, a, b, area, quiet, range, 0.1f, 1.2f, 0.9f); break;
        case 7: blocks->rangeLChAdjustInverse->entries[t](dst, a, b, area, quiet, range, 0.1f, 1.2f, 0.9f); break;
        // Op 8 lands here, as would any op above 7.
        default: blocks->lchAdjust->entries[t](dst, a, area, quiet, 0.1f, 1.2f, 0.9f); break;
        }
        benchmark::DoNotOptimize(frame.dst.get());
        benchmark::ClobberMemory();
    }
    // Counts only the destination's bytes per iteration, the same figure as the memcpy baseline.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame.bytes));
    static const char* const names[] = {"RangeMix", "RangeMask", "RangeMatte", "RangeMixInverse", "RangeMaskInverse",
                                        "RangeMatteInverse", "RangeLChAdjust", "RangeLChAdjustInverse", "LChAdjust"};
    // names is indexed by op, so op must lie in 0..8 whenever it is not -1.
    state.SetLabel(op < 0 ? "memcpy" : std::string(names[op]) + " " + isaLevelName(build));
}

void lchArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"op", "build", "sample", "height"});
    // Per height and sample: 1 memcpy run plus 3 builds x 9 ops = 28 runs, so 224 runs in all.
    for (int height : {1080, 2160})
        for (int sample = 0; sample < 4; ++sample) {
            b->Args({-1, 0, sample, height});
            for (int build = 1; build <= 3; ++build)
                for (int op = 0; op < 9; ++op) b->Args({op, build, sample, height});
        }
}

// Reports wall-clock time rather than CPU time.
BENCHMARK(BM_LCh)->Apply(lchArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
