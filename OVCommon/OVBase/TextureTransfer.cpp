#include "OVCommon/OVBase/TextureTransfer.h"

#include "image/Exception.h"

namespace OV::Host::FxPlug {

TextureTransfer::~TextureTransfer() { writeBackTexture(*this); }

void readBackTextures(TextureTransfer&, FxImage*&, FxImage*& output) {
    if (!output || output->imageType() != kFxImageTypeTexture) return;
    throw OV::Exception("readBackTextures", "OpenGL texture images are not supported by this build");
}

void writeBackTexture(TextureTransfer& transfer) noexcept {
    transfer.active = false;
    transfer.outputCopy.releaseLayerImage();
    transfer.inputCopy.releaseLayerImage();
}

}  // namespace OV::Host::FxPlug
