#pragma once
// The images a render asks for besides its input, one Layer per request.
// This build fetches none: the effect declares no image parameters and
// requests nothing, so every list it makes is empty.
#include <cstdint>
#include <vector>

#include "OVCommon/OVBase/OVHost.h"

namespace OV::Host::FxPlug {

class ImageParameterList {
public:
    // count null layers; the requests are filled by the adapter.
    ImageParameterList(Host& host, std::uint64_t count, Layer& outputLayer);
    ~ImageParameterList();
    ImageParameterList(const ImageParameterList&) = delete;
    ImageParameterList& operator=(const ImageParameterList&) = delete;

    std::vector<Layer*> layers;
    FrameList requests;
    Layer* outputLayer;

private:
    Host* host_;
};

// Makes a Layer for every request. A request this build cannot fetch
// (any image beyond the input) fails with OV::Exception.
void fetchImageParameters(ImageParameterList& list, Host& host, Parameters& params);
// Destroys every layer and clears its slot.
void deleteLayers(std::vector<Layer*>& layers) noexcept;

}  // namespace OV::Host::FxPlug
