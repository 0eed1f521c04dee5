// The whole 2-D Gaussian blur (sigma 8 and 30) of one RGBA frame through the graph
// driver on the reference host: 1080p and 4K, 8-bit and float, on one worker
// and on every core, next to a memcpy of the same frame. The times include
// the host's allocations, with the poison fill off and freed blocks
// recycled as in vexel-render.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "OVCommon/OVBase/HostThread.h"
#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "fximage/GaussianBlurFxPlug.h"

namespace {

using Host = OV::Host::FxPlug::Host;
using Layer = OV::Host::FxPlug::Layer;
using Node = OV::Image::FilterBase<Host>;

class ThreadTarget final : public OV::Host::FxPlug::OVHostFxPlug_Plugin {
public:
    void onThread(const Foundation::Dictionary& info) override { OV::Host::FxPlug::runThreadWorker(info); }
    void stopModalDialog(AppKit::Button*) override {}
    AppKit::Window* getModalDialog() override { return nullptr; }
    void setModalDialog(AppKit::Window*) override {}
};

FxRef<RefHost::HostBitmap> frame(std::uint64_t w, std::uint64_t h, std::uint64_t depth) {
    RefHost::BitmapSpec s;
    s.width = w;
    s.height = h;
    s.depth = depth;
    auto bitmap = RefHost::HostBitmap::make(s);
    bitmap->fill([](std::uint64_t x, std::uint64_t y, std::uint64_t b) {
        return static_cast<std::uint8_t>(b % 4 == 3 ? 0x3F : (x * 7 + y * 13 + b) % 61);  // finite floats
    });
    return bitmap;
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

// range(0): width, range(1): height, range(2): depth, range(3): workers (0 = every core),
// range(4): sigma.
void blurFrame(benchmark::State& state) {
    const auto w = std::uint64_t(state.range(0)), h = std::uint64_t(state.range(1));
    const auto depth = std::uint64_t(state.range(2));
    const std::uint32_t workers = state.range(3) ? std::uint32_t(state.range(3)) : allCores();
    const auto sigma = float(state.range(4));
    RefHost::ReferenceHost ref;
    ref.memory().setPoisonFill(false);
    ref.setNumberOfCores(workers);
    ThreadTarget target;
    Host host(&ref, &target);
    auto in = frame(w, h, depth), out = frame(w, h, depth);
    Layer input(&host, in.get()), output(&host, out.get());
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        OV::Image::FilterLayer<Host> leaf(&input);
        std::vector<Node*> nodes{new OV::Image::GaussianBlurFilter<Host>(&leaf, {sigma, sigma, 0.0f})};
        OV::Image::runGraph<Host>(nodes[0], host, output);
        OV::Image::deleteFilters(nodes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(w * h * 4 * depth / 8) * state.iterations());
    state.counters["process_cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    state.counters["workers"] = workers;
}

void memcpyFrame(benchmark::State& state) {
    const auto bytes = std::size_t(state.range(0) * state.range(1) * 4 * state.range(2) / 8);
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
}

void frames(benchmark::internal::Benchmark* b, bool workers) {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int depth : {8, 32}) {
            if (!workers) {
                b->Args({w, h, depth});
                continue;
            }
            for (int n : {1, 0})
                for (int sigma : {8, 30}) b->Args({w, h, depth, n, sigma});
        }
}

BENCHMARK(blurFrame)->Apply([](benchmark::internal::Benchmark* b) { frames(b, true); })
    ->ArgNames({"w", "h", "depth", "workers", "sigma"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(memcpyFrame)->Apply([](benchmark::internal::Benchmark* b) { frames(b, false); })
    ->ArgNames({"w", "h", "depth"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
