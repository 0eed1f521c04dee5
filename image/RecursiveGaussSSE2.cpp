// Entry of the SSE2 line filter (built with -msse2 only): checks the line,
// picks the sample type and, for float lines, the aligned streaming form.
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "image/RecursiveGaussKernels.h"

namespace OV::Image::sse2 {

namespace {
// Every pixel of both lines on a 16-byte boundary (strides count floats).
bool alignedFloatLine(const GaussLine& line) {
    // Both pointers are 16-byte aligned exactly when the low four bits of their OR are clear;
    // strides of whole 4-float pixels keep every later pixel aligned too.
    const auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    return ((address(line.source) | address(line.destination)) & 15) == 0 && line.sourceStride % 4 == 0 &&
           line.destinationStride % 4 == 0;
}

// Line i of a group: the first one's shape, its samples i steps on.
GaussLine groupLine(const GaussLine& line, std::int64_t i, std::int64_t sourceStep, std::int64_t destinationStep,
                    std::size_t perLine) {
    // Byte offsets are i · step · sample size, each product checked for 64-bit overflow; for
    // example U16, i = 3 and a step of 10 samples give 3 · 10 · 2 = 60 bytes.
    const auto bytes = static_cast<std::int64_t>(sampleSize(line.type));
    std::int64_t from, to;
    if (__builtin_mul_overflow(i, sourceStep, &from) || __builtin_mul_overflow(from, bytes, &from) ||
        __builtin_mul_overflow(i, destinationStep, &to) || __builtin_mul_overflow(to, bytes, &to))
        throw std::invalid_argument("recursiveGaussLines: line step too large");
    GaussLine one = line;
    one.source = static_cast<const std::uint8_t*>(line.source) + from;
    if (line.destination) one.destination = static_cast<std::uint8_t*>(line.destination) + to;
    one.scratch = line.scratch.first(perLine);
    return one;
}

// Groups of the widest instantiated size first: Max pixels of the type fill
// a 64-byte cache line.
template <SampleType S, bool Streaming>
void runLines(const GaussLine& line, std::int64_t count, std::int64_t sourceStep, std::int64_t destinationStep,
              const RecursiveGaussCoefficients& k) {
    constexpr int Max = int(gaussLinesInFlight(S));
    std::int64_t i = 0;
    // The lambda shares i with every width, so each width starts where the wider one stopped: 11
    // U16 lines run as one group of 8, none of 4, one of 2 and one of 1.
    const auto run = [&]<int N>() {
        // Every group gets the whole scratch, which recursiveGaussLines has checked holds at least
        // min(count, Max) lines' worth.
        for (; count - i >= N; i += N)
            gaussPixelLines<S, Streaming, N>(groupLine(line, i, sourceStep, destinationStep, line.scratch.size()),
                                             sourceStep, destinationStep, k, true);
    };
    // Widths above Max are not instantiated for the type, so if constexpr keeps them out.
    if constexpr (Max >= 16) run.template operator()<16>();
    if constexpr (Max >= 8) run.template operator()<8>();
    run.template operator()<4>();
    run.template operator()<2>();
    run.template operator()<1>();
}

}  // namespace

void recursiveGaussLines(const GaussLine& line, std::int64_t count, std::int64_t sourceStep,
                         std::int64_t destinationStep, const RecursiveGaussCoefficients& k) {
    if (count < 0) throw std::invalid_argument("recursiveGaussLines: negative line count");
    if (count == 0) return;
    // A negative length is asked as 0; the perLine test then guards the division below.
    const std::size_t perLine = recursiveGaussScratchCount(IsaLevel::SSE2, line.sourceLength < 0 ? 0 : line.sourceLength);
    // The scratch must hold the widest group the run can form: 3 lines need 3 lines' worth, 20 U16
    // lines only 8.
    if (perLine == 0 || line.scratch.size() / perLine < std::uint64_t(std::min(count, gaussLinesInFlight(line.type))))
        throw std::invalid_argument("recursiveGaussLines: scratch too small for the lines");
    // Checking the first and last line bounds the rest, whose offsets grow linearly with i between
    // them; computing the last also rejects steps whose offsets overflow.
    checkGaussLine(groupLine(line, 0, sourceStep, destinationStep, perLine), 4);
    const GaussLine last = groupLine(line, count - 1, sourceStep, destinationStep, perLine);
    checkGaussLine(last, 4);
    switch (line.type) {
    case SampleType::U8: return runLines<SampleType::U8, false>(line, count, sourceStep, destinationStep, k);
    case SampleType::U15: return runLines<SampleType::U15, false>(line, count, sourceStep, destinationStep, k);
    case SampleType::U16: return runLines<SampleType::U16, false>(line, count, sourceStep, destinationStep, k);
    case SampleType::F32:
        // The streaming form also needs steps of whole 16-byte pixels so that every line of the
        // group stays aligned.
        if (alignedFloatLine(line) && sourceStep % 4 == 0 && destinationStep % 4 == 0)
            return runLines<SampleType::F32, true>(line, count, sourceStep, destinationStep, k);
        return runLines<SampleType::F32, false>(line, count, sourceStep, destinationStep, k);
    }
}

void recursiveGaussLine(const GaussLine& line, const RecursiveGaussCoefficients& k) {
    checkGaussLine(line, 4);
    switch (line.type) {
    // A single line runs with zero steps and mayShorten false, so the scratch keeps every sum.
    case SampleType::U8: return gaussPixelLines<SampleType::U8, false, 1>(line, 0, 0, k, false);
    case SampleType::U15: return gaussPixelLines<SampleType::U15, false, 1>(line, 0, 0, k, false);
    case SampleType::U16: return gaussPixelLines<SampleType::U16, false, 1>(line, 0, 0, k, false);
    case SampleType::F32:
        if (alignedFloatLine(line)) return gaussPixelLines<SampleType::F32, true, 1>(line, 0, 0, k, false);
        return gaussPixelLines<SampleType::F32, false, 1>(line, 0, 0, k, false);
    }
}

}  // namespace OV::Image::sse2
