#include "OVCommon/OVBase/ImageParameterList.h"

#include "OVCommon/OVBase/Layer.h"
#include "image/Exception.h"

namespace OV::Host::FxPlug {

ImageParameterList::ImageParameterList(Host& host, std::uint64_t count, Layer& output)
    : layers(count, nullptr), outputLayer(&output), host_(&host) {}

ImageParameterList::~ImageParameterList() { deleteLayers(layers); }

void fetchImageParameters(ImageParameterList& list, Host&, Parameters&) {
    if (!list.requests.empty())
        throw OV::Exception("fetchImageParameters", "image parameters are not supported by this build");
}

void deleteLayers(std::vector<Layer*>& layers) noexcept {
    for (Layer*& layer : layers) {
        delete layer;
        layer = nullptr;
    }
}

}  // namespace OV::Host::FxPlug
