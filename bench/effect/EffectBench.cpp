// The whole effect per frame through the reference host (masked, on-frame),
// 1080p and 4K, RGBA_U8 and RGBA_F32, on one core and on all of them, next
// to memcpy of the frame; and the chain build alone, with its heap
// allocations per build.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <random>
#include <thread>

#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "plugin/ChainBuilder.h"
#include "plugin/VexelFxFilter.h"
#include "plugin/VexelPlugin.h"

namespace {

std::atomic<std::uint64_t> gAllocations{0};

}  // namespace

// Counts heap allocations so that the chain build can report its own. The
// replaced pair is malloc and free, which GCC cannot see across the inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

FxRef<RefHost::HostBitmap> frameBitmap(std::uint64_t w, std::uint64_t h, std::uint64_t depth, bool fill) {
    RefHost::BitmapSpec spec;
    spec.width = w;
    spec.height = h;
    spec.depth = depth;
    spec.premultiplied = false;
    FxRef<RefHost::HostBitmap> b = RefHost::HostBitmap::make(spec);
    if (fill) {
        std::mt19937 rng(7);
        b->fill([&](std::uint64_t, std::uint64_t, std::uint64_t byte) {
            // Float samples stay in [0, 1]: only the high bytes vary.
            if (depth == 32) return static_cast<std::uint8_t>(byte % 4 == 3 ? 0x3F : byte % 4 == 2 ? rng() % 0x7F : 0);
            return static_cast<std::uint8_t>(rng());
        });
    }
    return b;
}

// CPU time of the whole process (every worker thread), in milliseconds: on a
// shared machine the wall time of a one-worker run includes the time others
// held its core; this does not.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

std::uint32_t allCores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

// Arguments: width, height, depth, cores (0: all).
void BM_EffectFrame(benchmark::State& state) {
    const auto w = static_cast<std::uint64_t>(state.range(0)), h = static_cast<std::uint64_t>(state.range(1));
    const auto depth = static_cast<std::uint64_t>(state.range(2));
    const std::uint32_t cores = state.range(3) ? static_cast<std::uint32_t>(state.range(3)) : allCores();
    RefHost::ReferenceHost ref;
    ref.memory().setPoisonFill(false);  // as vexel-render and a real host
    ref.setNumberOfCores(cores);
    FxRef<FxFilter> filter = FxRef<FxFilter>::adopt(VexelFxFilter::create(&ref));
    if (!filter->addParameters()) {
        state.SkipWithError("parameters not created");
        return;
    }
    auto in = frameBitmap(w, h, depth, true);
    auto out = frameBitmap(w, h, depth, false);
    FxRenderInfo info;
    info.time = 0;  // an on-frame: the stencil at full strength
    info.quality = 2;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        if (!filter->renderOutput(out.get(), in.get(), info)) {
            state.SkipWithError("render failed");
            break;
        }
    }
    state.counters["cores"] = cores;
    state.counters["process_cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(w * h * 4 * depth / 8));
}

void BM_FrameMemcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0) * state.range(1) * 4 * state.range(2) / 8);
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void frameArgs(benchmark::internal::Benchmark* b, bool withCores) {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int depth : {8, 32}) {
            if (!withCores) {
                b->Args({w, h, depth});
                continue;
            }
            for (int cores : {1, 0}) b->Args({w, h, depth, cores});
        }
}

BENCHMARK(BM_EffectFrame)
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->ArgNames({"w", "h", "depth", "cores"});
        frameArgs(b, true);
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FrameMemcpy)
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->ArgNames({"w", "h", "depth"});
        frameArgs(b, false);
    })
    ->Unit(benchmark::kMillisecond);

// The chain alone (masked, with both alpha conversions): nodes made, linked
// and deleted; no pixels. Argument: the frame time (the curve's walk grows with it).
void BM_ChainBuild(benchmark::State& state) {
    RefHost::ReferenceHost ref;
    VexelPluginFxPlug plugin(nullptr);
    plugin.bindHost(&ref, nullptr);
    plugin.setParameterTables(kVexelParameterIds, kVexelParameterVersions);
    if (!plugin.createParameters()) {
        state.SkipWithError("parameters not created");
        return;
    }
    FxRenderInfo info;
    info.time = static_cast<double>(state.range(0));
    plugin.bindHost(&ref, nullptr, info);
    auto params = plugin.newParameters();
    params->setTime(info.time);
    plugin.declareParameters(*params);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
        {
            ChainBuilder::Leaf leaf(OV::Image::Rect{0, 0, 1920, 1080});
            ChainBuilder builder(plugin, leaf);
            benchmark::DoNotOptimize(buildChain(builder, *params, true, true));
        }
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs/build"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
    state.counters["host blocks"] = static_cast<double>(ref.memory().allocationCount());
}
BENCHMARK(BM_ChainBuild)->ArgName("time")->Arg(0)->Arg(1000)->Arg(100000);

}  // namespace
