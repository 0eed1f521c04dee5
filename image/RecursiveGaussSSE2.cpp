// Entry of the SSE2 line filter (built with -msse2 only): checks the line,
// picks the sample type and, for float lines, the aligned streaming form.
#include <cstdint>

#include "image/RecursiveGaussKernels.h"

namespace OV::Image::sse2 {

namespace {
// Every pixel of both lines on a 16-byte boundary (strides count floats).
bool alignedFloatLine(const GaussLine& line) {
    const auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    return ((address(line.source) | address(line.destination)) & 15) == 0 && line.sourceStride % 4 == 0 &&
           line.destinationStride % 4 == 0;
}
}  // namespace

void recursiveGaussLine(const GaussLine& line, const RecursiveGaussCoefficients& k) {
    checkGaussLine(line, 4);
    switch (line.type) {
    case SampleType::U8: return gaussPixelLine<SampleType::U8, false>(line, k);
    case SampleType::U15: return gaussPixelLine<SampleType::U15, false>(line, k);
    case SampleType::U16: return gaussPixelLine<SampleType::U16, false>(line, k);
    case SampleType::F32:
        if (alignedFloatLine(line)) return gaussPixelLine<SampleType::F32, true>(line, k);
        return gaussPixelLine<SampleType::F32, false>(line, k);
    }
}

}  // namespace OV::Image::sse2
