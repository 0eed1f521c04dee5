// Entry of the portable line filter: checks the line, picks the sample type.
#include "image/RecursiveGaussKernels.h"

namespace OV::Image::portable {

void recursiveGaussLine(const GaussLine& line, const RecursiveGaussCoefficients& k) {
    checkGaussLine(line, 1);
    switch (line.type) {
    case SampleType::U8: return gaussChannelLine<SampleType::U8>(line, k);
    case SampleType::U15: return gaussChannelLine<SampleType::U15>(line, k);
    case SampleType::U16: return gaussChannelLine<SampleType::U16>(line, k);
    case SampleType::F32: return gaussChannelLine<SampleType::F32>(line, k);
    }
}

}  // namespace OV::Image::portable
