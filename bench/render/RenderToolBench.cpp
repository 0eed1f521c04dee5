// vexel-render's frames per second, through the whole tool as the command
// runs it (input decoded, 48 frames rendered, encoded at the default PNG
// level and written to a temporary folder): the built-in test card
// (1280x720) and a generated photograph-like 3840x2160 input, 8-bit and
// float processing, every core; next to memcpy of the same frames' bytes.
// Each run is one iteration: use --benchmark_repetitions for medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PhotoLike.h"
#include "host/PngIO.h"
#include "host/RenderTool.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 48;

struct Input {
    std::uint32_t width, height;
    std::string png;  // empty: the built-in card
};

fs::path scratch() {
    return fs::temp_directory_path() / ("vexel-render-bench-" + std::to_string(::getpid()));
}

// Argument 0: the card, 1: the 3840x2160 picture (written once per process).
Input input(std::int64_t which) {
    if (which == 0) return {1280, 720, {}};
    static const std::string png = [] {
        fs::create_directories(scratch());
        const std::string path = (scratch() / "photo-3840x2160.png").string();
        RefHost::RgbaImage image;
        image.width = 3840;
        image.height = 2160;
        const std::vector<std::uint8_t> photo = OV::Bench::photoLike(image.width, image.height);
        image.pixels.assign(photo.begin(), photo.end());
        RefHost::writePng(path, image);
        return path;
    }();
    return {3840, 2160, png};
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

// Arguments: input (0 card, 1 4K picture), depth.
void BM_RenderTool(benchmark::State& state) {
    const Input in = input(state.range(0));
    const std::string out = (scratch() / "frames").string();
    std::vector<std::string> args = {"--quiet", "--module", VEXEL_MODULE_PATH, "-o", out, "-f",
                                     "0-" + std::to_string(kFrames - 1), "--depth", std::to_string(state.range(1))};
    if (!in.png.empty()) args.push_back(in.png);
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        std::ostringstream said, errors;
        if (RefHost::runVexelRender(args, said, errors) != 0) {
            state.SkipWithError(("vexel-render failed: " + errors.str()).c_str());
            break;
        }
    }
    fs::remove_all(out);
    const double frames = double(kFrames) * double(state.iterations());
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["process_cpu_ms_per_frame"] = (processCpuMs() - cpuBefore) / frames;
    state.counters["cores"] = cores();
    state.SetBytesProcessed(std::int64_t(frames) * std::int64_t(in.width) * in.height * 4 * state.range(1) / 8);
}

// The bytes of the same 48 host frames, copied once.
void BM_FramesMemcpy(benchmark::State& state) {
    const Input in = state.range(0) == 0 ? Input{1280, 720, {}} : Input{3840, 2160, {}};
    const std::size_t bytes = std::size_t(in.width) * in.height * 4 * std::size_t(state.range(1)) / 8;
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state)
        for (int f = 0; f < kFrames; ++f) {
            std::memcpy(dst.data(), src.data(), bytes);
            benchmark::ClobberMemory();
        }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cores"] = cores();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFrames * std::int64_t(bytes));
}

void inputArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"input4k", "depth"});
    for (int which : {0, 1})
        for (int depth : {8, 32}) b->Args({which, depth});
}

BENCHMARK(BM_RenderTool)->Apply(inputArgs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramesMemcpy)->Apply(inputArgs)->Unit(benchmark::kMillisecond);

// The picture's folder goes when the program ends.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(scratch(), ec);
    }
} cleanup;

}  // namespace
