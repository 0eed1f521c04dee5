#pragma once
// What a reference-host bitmap and texture have in common: the size, the
// depth and the words of the description handed to the plug-in.
#include <cstdint>

#include "platform/fxplug/FxImage.h"

namespace RefHost {

struct ImageDescription {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 8;
    std::uint32_t origin = kFxImageOriginBottomLeft;
    bool premultiplied = true;
    std::uint64_t channelOrder = 0;
    // Words passed through in the description.
    std::uint64_t word3 = 0, word5 = 0, word7 = 0;
    double word8 = 0.0;

    // The description an image of this kind (bitmap or texture) answers.
    FxImageInfo imageInfo(std::uint64_t imageKind) const {
        FxImageInfo info;
        info.width = width;
        info.height = height;
        info.depth = depth;
        info.word3 = word3;
        info.imageKind = imageKind;
        info.word5 = word5;
        info.channelOrder = channelOrder;
        info.word7 = word7;
        info.word8 = word8;
        return info;
    }
};

}  // namespace RefHost
