/*
 * Moves host textures through CPU bitmaps around one render. readBackTextures allocates bitmap
 * copies at the output's size. It then draws the input texture over the output's quad, reads that
 * region into the input copy, points the caller's image slots at the copies and sets active.
 * writeBackTexture draws the output copy back at the output texture's lower-left corner and frees
 * both copies. The destructor calls it, first clearing the output copy if an exception began
 * unwinding during the transfer's lifetime.
 */
#include "OVCommon/OVBase/TextureTransfer.h"

#include <exception>
#include <limits>
#include <new>

#include "OVCommon/OVBase/GLCalls.h"
#include "fximage/FxPlugTraits.h"
#include "image/LayerBands.h"
#include "image/Exception.h"

namespace OV::Host::FxPlug {

namespace {

constexpr const char* kReadBackPlace = "OV::Host::FxPlug::readBackTextures";

// Guards against an image whose imageType reports a texture but which is not an FxTexture.
FxTexture* asTexture(FxImage* image) {
    auto* texture = dynamic_cast<FxTexture*>(image);
    if (!texture) throw OV::Exception(kReadBackPlace, "an image that calls itself a texture has no texture interface");
    return texture;
}

// A copy keeps what the host said of its image beyond the pixels.
void takeFlags(Layer& copy, const FxImage& from) {
    if (!copy.image) return;
    copy.image->setOrigin(from.origin());
    copy.image->setPremultiplied(from.isPremultiplied());
}

// The bitmap of a copy at the size of the output, labelled by the transfer
// format its pixels will arrive in.
HostImageInfo copyDescription(const FxImage& output) {
    HostImageInfo info = output.imageInfo();
    // A 16-bit output gets a 32-bit copy, and transferChannelOrder is asked for the widened depth.
    if (info.depth == 16) info.depth = 32;
    info.imageKind = kFxImageTypeBitmap;
    info.channelOrder = transferChannelOrder(info.depth);
    return info;
}

Rect outputRect(const FxImage& output) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
    // Rect edges are int32, so a larger texture is reported like any allocation that cannot be
    // made.
    if (output.width() > kMax || output.height() > kMax) throw std::bad_alloc();
    return Rect{0, 0, std::int32_t(output.width()), std::int32_t(output.height())};
}

}  // namespace

std::int32_t transferRowLength(std::int64_t rowBytes, std::uint64_t bytesPerChannel) {
    // Each pixel has four channels. With bytesPerChannel 4, a pixel is 16 bytes: rowBytes 4096
    // gives 256 pixels, while 4100 leaves a remainder and throws.
    const std::uint64_t pixelBytes = bytesPerChannel * 4;
    // Tested before the division, so pixelBytes is never 0.
    if (bytesPerChannel == 0 || bytesPerChannel > 8 || rowBytes < 0)
        throw OV::Exception("OV::Host::FxPlug::transferRowLength", "rows that cannot be transferred");
    const std::uint64_t pixels = std::uint64_t(rowBytes) / pixelBytes;
    if (pixels * pixelBytes != std::uint64_t(rowBytes))
        throw OV::Exception("OV::Host::FxPlug::transferRowLength", "rows that are not whole pixels");
    if (pixels > std::uint64_t(std::numeric_limits<std::int32_t>::max())) throw std::bad_alloc();
    return std::int32_t(pixels);
}

TextureTransfer::TextureTransfer(Host& host)
    : inputCopy(&host), outputCopy(&host), uncaughtAtStart_(std::uncaught_exceptions()) {}

TextureTransfer::TextureTransfer(Host& host, FxImage*& input, FxImage*& output) : TextureTransfer(host) {
    readBackTextures(*this, input, output);
}

TextureTransfer::~TextureTransfer() {
    // Clearing happens only for a transfer that became active while a newer exception propagates.
    // layerHasStorage skips a copy that was never allocated.
    if (active && std::uncaught_exceptions() > uncaughtAtStart_) {
        if (layerHasStorage(outputCopy)) OV::Image::clearLayerAfterFailure(*outputCopy.host, outputCopy);
    }
    writeBackTexture(*this);
}

void readBackTextures(TextureTransfer& transfer, FxImage*& input, FxImage*& output) {
    // For a non-texture output or a non-texture input, the slots and the transfer stay untouched
    // and active stays false.
    if (!output || output->imageType() != kFxImageTypeTexture) return;
    if (input && input->imageType() != kFxImageTypeTexture) return;
    FxTexture* outTexture = asTexture(output);
    FxTexture* inTexture = input ? asTexture(input) : nullptr;
    // Tested before any copy is allocated, so a throw here leaves nothing to free.
    if (!gl::hasCurrentContext())
        throw OV::Exception(kReadBackPlace, "texture images without a current OpenGL context");

    const HostImageInfo description = copyDescription(*output);
    const Rect rect = outputRect(*output);
    // The input passes through the framebuffer region the output occupies,
    // so it is read back at the output's size.
    if (inTexture) {
        // If a later step throws, this copy already exists but active is still false. The
        // destructor then frees it without drawing.
        transfer.inputCopy.createBitmap(rect, description);
        takeFlags(transfer.inputCopy, *inTexture);
    }
    transfer.outputCopy.createBitmap(rect, description);
    takeFlags(transfer.outputCopy, *outTexture);

    // Where the write-back draws: read with or without an input.
    outTexture->getTextureCoords(&transfer.outLeft, &transfer.outRight, &transfer.outBottom, &transfer.outTop);

    if (inTexture) {
        void* pixels = pixelAddress(transfer.inputCopy, transfer.inputCopy.bounds.x0, transfer.inputCopy.bounds.y0);
        // A null pixels means the copy has no storage. Then no row length is computed and nothing
        // is read.
        const std::int32_t rowLength =
            pixels ? transferRowLength(layerRowBytes(transfer.inputCopy), transfer.inputCopy.image->bytes()) : 0;

        double inLeft = 0, inRight = 0, inBottom = 0, inTop = 0;
        inTexture->getTextureCoords(&inLeft, &inRight, &inBottom, &inTop);

        // Host GL state is put back when this scope ends, including when a later call throws.
        gl::SavedDrawState saved;
        inTexture->bind();
        inTexture->enable();
        gl::prepareTextureDraw();
        // Maps the input's own texture coordinates onto the output's quad, so the framebuffer
        // region read below holds the input at the output's size and place.
        gl::drawTexturedQuad(inLeft, inRight, inBottom, inTop, transfer.outLeft, transfer.outRight,
                             transfer.outBottom, transfer.outTop);
        inTexture->disable();
        gl::unbindTexture(inTexture->target());
        if (pixels) {
            // Pack alignment 4 and a row length in pixels let readPixels fill rows whose stride
            // exceeds the width.
            gl::setPackState(4, rowLength);
            gl::readPixels(OV::Image::rectWidth(transfer.inputCopy.bounds), OV::Image::rectHeight(transfer.inputCopy.bounds),
                           transfer.inputCopy.image->depth(), pixels);
        }
        // A slot is replaced only by a copy that really is a bitmap; otherwise the caller sees
        // null.
        input = transfer.inputCopy.image && transfer.inputCopy.image->imageType() == kFxImageTypeBitmap
                    ? transfer.inputCopy.image
                    : nullptr;
    }
    output = transfer.outputCopy.image && transfer.outputCopy.image->imageType() == kFxImageTypeBitmap
                 ? transfer.outputCopy.image
                 : nullptr;
    // Set last, so any throw above leaves active false and the transfer only frees its copies.
    transfer.active = true;
}

void writeBackTexture(TextureTransfer& transfer) noexcept {
    if (transfer.active) {
        // Cleared first, so a second call only frees.
        transfer.active = false;
        const Layer& copy = transfer.outputCopy;
        void* pixels = pixelAddress(copy, copy.bounds.x0, copy.bounds.y0);
        std::int32_t rowLength = -1;
        try {
            // Nothing may leave this noexcept function. A bad row length leaves rowLength at -1,
            // which skips the draw but still frees the copies.
            if (pixels) rowLength = transferRowLength(layerRowBytes(copy), copy.image->bytes());
        } catch (...) {
        }
        if (pixels && rowLength >= 0) {
            // Either orientation of the output's coordinates: its lower edge.
            const double lower = transfer.outBottom < transfer.outTop ? transfer.outBottom : transfer.outTop;
            gl::SavedPixelState saved;
            gl::setUnpackState(4, rowLength);
            // The raster position is the output's left edge and lower edge, truncated; drawPixels
            // fills upward from there.
            gl::rasterPos(gl::truncateCoordinate(transfer.outLeft), gl::truncateCoordinate(lower));
            gl::drawPixels(OV::Image::rectWidth(copy.bounds), OV::Image::rectHeight(copy.bounds), copy.image->depth(), pixels);
        }
    }
    // Runs whether or not active was set, so copies from a failed read-back are freed as well.
    transfer.outputCopy.releaseLayerImage();
    transfer.inputCopy.releaseLayerImage();
}

}  // namespace OV::Host::FxPlug
