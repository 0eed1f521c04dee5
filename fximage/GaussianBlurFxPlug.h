#pragma once
// The blur over the FxPlug host adapter: its scratch from host memory, and
// the one instance of the blur templates (built in GaussianBlurFxPlug.cpp;
// declared here so that no other translation unit instantiates them again).
#include <cstddef>
#include <cstdint>
#include <new>

#include "OVCommon/OVBase/HostMemory.h"
#include "fximage/FxPlugHost.h"
#include "image/GaussianBlurFilter.h"

namespace OV::Image {

template <>
struct BlurHostTraits<OV::Host::FxPlug::Host> {
    using Scratch = OV::Host::FxPlug::HostMemoryBlock;

    static double* allocate(Scratch& block, OV::Host::FxPlug::Host& host, std::size_t doubles) {
        if (doubles == 0) return nullptr;
        constexpr std::size_t kAlign = 16;
        if (doubles > (SIZE_MAX - kAlign) / sizeof(double)) throw std::bad_alloc();
        block.setHost(&host);
        block.allocate(doubles * sizeof(double) + kAlign);
        // Host memory is aligned further than this already; the slack keeps
        // the promise on any host.
        const auto address = reinterpret_cast<std::uintptr_t>(block.data());
        return reinterpret_cast<double*>((address + kAlign - 1) & ~std::uintptr_t(kAlign - 1));
    }
};

namespace FxGraph {
using GaussianBlur = GaussianBlurFilter<OV::Host::FxPlug::Host>;
}  // namespace FxGraph

extern template class FilterSeparable<OV::Host::FxPlug::Host>;
extern template class BlurFilterBase<OV::Host::FxPlug::Host>;
extern template class GaussianBlurFilter<OV::Host::FxPlug::Host>;

}  // namespace OV::Image
