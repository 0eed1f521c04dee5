// The render road: from the host's images to the effect's renderLayers.
#include <exception>
#include <new>
#include <string>

#include "OVCommon/OVBase/FxParameters.h"
#include "OVCommon/OVBase/ImageParameterList.h"
#include "OVCommon/OVBase/Layer.h"
#include "OVCommon/OVBase/MessageWindow.h"
#include "OVCommon/OVBase/OVHost.h"
#include "OVCommon/OVBase/TextureTransfer.h"
#include "fximage/FxPlugTraits.h"
#include "image/LayerBands.h"
#include "image/Exception.h"
#include "platform/foundation/Log.h"

namespace OV::Host::FxPlug {

namespace {

constexpr const char* kRenderPlace = "OV::Host::FxPlug::Host::renderFrame";

bool isBitmap(const FxImage* image) { return image && image->imageType() == kFxImageTypeBitmap; }

// Images the band renders cannot read or write fail here, before anything is
// drawn: both present, bitmaps of 8 or 32 bits, one depth for both.
void checkImages(const FxImage* input, const FxImage* output) {
    if (!output) throw OV::Exception(kRenderPlace, "the host gave no output image");
    if (!input) throw OV::Exception(kRenderPlace, "the host gave no input image");
    if (!isBitmap(output) || !isBitmap(input))
        throw OV::Exception(kRenderPlace, "only bitmap images are supported");
    for (const FxImage* image : {input, output}) {
        const std::uint64_t depth = image->depth();
        if (depth != 8 && depth != 32)
            throw OV::Exception(kRenderPlace, std::to_string(depth) +
                                                  "-bit images are not supported (8 and 32 bits per channel are)");
    }
    if (input->depth() != output->depth())
        throw OV::Exception(kRenderPlace, "the input and output images differ in depth");
    if (!input->dataPtr() && input->width() && input->height())
        throw OV::Exception(kRenderPlace, "the input image has no pixels");
    if (!output->dataPtr() && output->width() && output->height())
        throw OV::Exception(kRenderPlace, "the output image has no pixels");
}

void logText(const char* text) {
    if (text && *text) Foundation::log(text);
}

// A failed render leaves no unwritten pixels for the host to take.
void clearOutput(Layer& output) noexcept {
    // A big frame is cleared across the host's workers, like every other
    // whole-frame step.
    if (layerHasStorage(output) && output.image->imageType() == kFxImageTypeBitmap)
        OV::Image::clearLayerAfterFailure(*output.host, output);
}

bool renderRoad(Host& host, FxImage* input, FxImage* output, const HostRenderInfo& info);

}  // namespace

bool Host::renderFrame(FxImage* input, FxImage* output, const HostRenderInfo& info) {
    try {
        return renderRoad(*this, input, output, info);
    } catch (...) {
        // Failed before the render stage: the host's bitmap gets no stale pixels either.
        if (isBitmap(output) && output->dataPtr()) {
            Layer hostOutput(this, output, nullptr);
            clearOutput(hostOutput);
        }
        throw;
    }
}

namespace {

bool renderRoad(Host& host, FxImage* input, FxImage* output, const HostRenderInfo& info) {
    std::unique_ptr<Parameters> params = host.newParameters();
    params->setTime(info.time);
    host.declareParameters(*params);

    host.inputImage = input;
    host.outputImage = output;

    TextureTransfer transfer(host);
    if (!host.usesGpu() && output && output->imageType() == kFxImageTypeTexture) {
        // The adapter keeps the host's own images: image parameters are
        // fetched against the output texture, not its read-back copy.
        readBackTextures(transfer, input, output);
        host.imageInfo = input ? input->imageInfo() : output ? output->imageInfo() : HostImageInfo{};
        host.temporalImages = false;
    }
    checkImages(input, output);
    // Band renders on the host's workers ask for the channel order, which
    // may identify the host; identifying it here, on the call's own thread,
    // leaves the workers only reading.
    host.identifyHost();

    Layer inputLayer(&host, input, nullptr);
    Layer outputLayer(&host, output, info.glContext);
    Layer extraLayer(&host);
    FrameRequestList requests;

    host.inputRegionOfInterest(*params, outputLayer.bounds, outputLayer.pixelArea, requests);

    ImageParameterList record(host, requests.size(), outputLayer);
    host.requiredInputFrames(*params, requests, record.requests);

    bool result = false;
    try {
        host.renderWithImageParameters(*params, inputLayer, outputLayer, extraLayer,
                                  record.layers.empty() ? nullptr : record.layers.front(), record);
        result = true;
    } catch (const std::bad_alloc&) {
        Foundation::log("Out of memory!");
    } catch (const std::string& text) {
        logText(text.c_str());
    } catch (const std::exception& e) {
        logText(e.what());
    } catch (...) {
    }
    if (!result) clearOutput(outputLayer);

    showPendingMessages(host);
    return result;
}

}  // namespace

void Host::renderWithImageParameters(Parameters& params, Layer& input, Layer& output, Layer& extra, Layer*,
                                     ImageParameterList& record) {
    fetchImageParameters(record, *this, params);
    renderWithHooks(params, input, output, extra, record.layers);
}

}  // namespace OV::Host::FxPlug
