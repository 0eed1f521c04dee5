#pragma once
// Host textures in and out of CPU bitmaps around one render. The image
// library renders on the processor only: when the host hands over textures,
// the input texture is read back into a new bitmap, the render gets a new
// bitmap for the output, and that bitmap is drawn into the output texture
// when the transfer ends. All GL calls go to the context current on the
// calling thread (the thread of the host's render call).
#include <cstdint>

#include "OVCommon/OVBase/Layer.h"

namespace OV::Host::FxPlug {

class TextureTransfer {
public:
    explicit TextureTransfer(Host& host);
    // Reads back at once (readBackTextures).
    TextureTransfer(Host& host, FxImage*& input, FxImage*& output);
    // Draws the output back (writeBackTexture). When the transfer ends by an
    // exception the output bitmap holds no render: it is cleared first, so
    // the host never receives uninitialised memory.
    ~TextureTransfer();
    TextureTransfer(const TextureTransfer&) = delete;
    TextureTransfer& operator=(const TextureTransfer&) = delete;

    Layer inputCopy;
    Layer outputCopy;
    double outLeft = 0, outRight = 0, outTop = 0, outBottom = 0;
    bool active = false;

private:
    int uncaughtAtStart_;
};

// With a texture output and a texture input (or none): the input is read
// back into a new bitmap of the output's size, the output gets a new bitmap,
// and both slots are replaced by them. Bitmaps are labelled by the transfer
// format: 8-bit copies hold A, R, G, B bytes (channel-order word 2), 16- and
// 32-bit ones R, G, B, A floats (word 0). Anything else changes nothing.
// Host GL state is the same afterwards as before. Texture images without a
// current OpenGL context throw OV::Exception and change nothing.
void readBackTextures(TextureTransfer& transfer, FxImage*& input, FxImage*& output);
// Draws the output copy into the current framebuffer at the output texture's
// position when active, then frees both copies. Host GL state is the same
// afterwards as before.
void writeBackTexture(TextureTransfer& transfer) noexcept;

// GL pixel-transfer row length (in pixels) of a bitmap's rows. Lengths that
// do not fit GL's int throw std::bad_alloc; rows running backwards in memory
// or not a whole number of pixels throw OV::Exception.
std::int32_t transferRowLength(std::int64_t rowBytes, std::uint64_t bytesPerChannel);

}  // namespace OV::Host::FxPlug
