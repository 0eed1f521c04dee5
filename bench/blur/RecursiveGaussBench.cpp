// The recursive Gaussian line filter: time per sample for small to large
// sigma (it should not grow with sigma), SSE2 against portable, along rows
// and down columns, next to a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/RecursiveGauss.h"

namespace {

using namespace OV::Image;

constexpr std::int64_t kWidth = 1920, kHeight = 1080;

// One RGBA frame of kWidth x kHeight; filters row 0 (kWidth pixels) or
// column 0 (kHeight pixels, a row apart) into a second frame.
template <class T>
void lineFilter(benchmark::State& state, SampleType type, IsaLevel level, bool column) {
    const double sigma = double(state.range(0));
    // The coefficients are built once, before the loop, so only the line filtering is timed.
    const RecursiveGaussCoefficients k(0, sigma);
    // The whole frame is allocated even though only one line is filtered, because a column run
    // steps a full row between samples.
    std::vector<T> src(std::size_t(kWidth * kHeight * 4)), dst(src.size());
    // The values (i * 37) % 200 stay within 0..199, which fits every sample type used, including
    // uint8_t.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = T((i * 37) % 200);
    const std::int64_t length = column ? kHeight : kWidth;
    // The scratch size depends on both the build and the line length, so a column (1080) and a row
    // (1920) get different counts.
    std::vector<double> scratch(recursiveGaussScratchCount(level, length));
    GaussLine line;
    line.source = src.data();
    line.destination = dst.data();
    line.scratch = scratch;
    line.type = type;
    line.sourceLength = line.destinationLength = length;
    // Strides are in samples: a row steps 4 (the next pixel), and a column steps 1920 x 4 = 7680
    // (the next row).
    line.sourceStride = line.destinationStride = column ? kWidth * 4 : 4;
    for (auto _ : state) {
        recursiveGaussPixelLine(level, line, k);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // Four samples per pixel: a row has 1920 x 4 = 7680 samples and a column has 1080 x 4 = 4320.
    const double samples = double(length) * 4;
    state.SetItemsProcessed(std::int64_t(samples) * state.iterations());
    // Inverting the per-second rate of samples (samples x iterations over time) gives the time per
    // sample, which makes the sigma values directly comparable.
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Copies one row's bytes, 1920 x 4 x sampleBytes: 7680 for 8-bit and 30,720 for float. The same
// ns_per_sample counter is reported.
void memcpyLine(benchmark::State& state, std::size_t sampleBytes) {
    std::vector<std::uint8_t> src(std::size_t(kWidth) * 4 * sampleBytes, 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    const double samples = double(kWidth) * 4;
    state.SetItemsProcessed(std::int64_t(samples) * state.iterations());
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Defines a forwarding function and registers it with sigma 1, 5, 30 and 100.
#define OV_LINE_BENCH(NAME, T, TYPE, LEVEL, COLUMN)                                                     \
    void NAME(benchmark::State& s) { lineFilter<T>(s, SampleType::TYPE, IsaLevel::LEVEL, COLUMN); } \
    BENCHMARK(NAME)->Arg(1)->Arg(5)->Arg(30)->Arg(100)

OV_LINE_BENCH(RowU8_SSE2, std::uint8_t, U8, SSE2, false);
OV_LINE_BENCH(RowU8_Portable, std::uint8_t, U8, Portable, false);
OV_LINE_BENCH(RowU16_SSE2, std::uint16_t, U16, SSE2, false);
OV_LINE_BENCH(RowU16_Portable, std::uint16_t, U16, Portable, false);
OV_LINE_BENCH(RowF32_SSE2, float, F32, SSE2, false);
OV_LINE_BENCH(RowF32_Portable, float, F32, Portable, false);
OV_LINE_BENCH(ColumnU8_SSE2, std::uint8_t, U8, SSE2, true);
OV_LINE_BENCH(ColumnU8_Portable, std::uint8_t, U8, Portable, true);
OV_LINE_BENCH(ColumnF32_SSE2, float, F32, SSE2, true);
OV_LINE_BENCH(ColumnF32_Portable, float, F32, Portable, true);

// Only row baselines are given, for 8-bit and float; there is none for U16 or for columns.
void RowU8_memcpy(benchmark::State& s) { memcpyLine(s, 1); }
void RowF32_memcpy(benchmark::State& s) { memcpyLine(s, 4); }
BENCHMARK(RowU8_memcpy);
BENCHMARK(RowF32_memcpy);

}  // namespace
