#pragma once
// The images a render asks for besides its input (image-reference
// parameters, or the input at another time), fetched from the host as
// bitmaps, or as textures read back into bitmaps, each wrapped in a Layer.
// A failed host fetch never throws: its record is marked not fetched and its
// Layer wraps no image.
#include <cstdint>
#include <memory>
#include <vector>

#include "OVCommon/OVBase/HostMemory.h"
#include "OVCommon/OVBase/OVHost.h"

namespace OV::Host::FxPlug {

// One image fetched as a bitmap: one host reference, released with the record.
struct ParameterBitmap {
    explicit ParameterBitmap(Host* host = nullptr) noexcept : host(host) {}
    ~ParameterBitmap();
    ParameterBitmap(ParameterBitmap&& other) noexcept;
    ParameterBitmap& operator=(ParameterBitmap&& other) noexcept;

    Host* host = nullptr;
    FxBitmap* bitmap = nullptr;
    // Storage of a bitmap read back from a texture; made on first use.
    std::unique_ptr<HostMemoryBlock> memory;
    bool fetched = true;
};

// One image fetched as a texture: one host reference, released with the record.
struct ParameterTexture {
    explicit ParameterTexture(Host* host = nullptr) noexcept : host(host) {}
    ~ParameterTexture();
    ParameterTexture(ParameterTexture&& other) noexcept;
    ParameterTexture& operator=(ParameterTexture&& other) noexcept;

    Host* host = nullptr;
    FxTexture* texture = nullptr;
    bool fetched = true;
};

class ImageParameterList {
public:
    // count records and count empty layer slots: texture records when the
    // adapter renders on the GPU and the output is a texture, bitmap records
    // otherwise. The adapter fills the requests.
    ImageParameterList(Host& host, std::uint64_t count, Layer& outputLayer);
    // Deletes the layers, then releases the records.
    ~ImageParameterList();
    ImageParameterList(const ImageParameterList&) = delete;
    ImageParameterList& operator=(const ImageParameterList&) = delete;

    std::vector<ParameterBitmap> bitmaps;
    std::vector<ParameterTexture> textures;
    std::vector<Layer*> layers;  // owned; null until fetched
    // Per request: 1-based ordinal of the image parameter (0 the input), two
    // words carried along, and an offset from the frame's time.
    FrameList requests;
    Layer* outputLayer;
    Host* host;
};

// fetchImageParameter for every request, in order. More requests than
// records throw OV::Exception.
void fetchImageParameters(ImageParameterList& list, Host& host, const Parameters& params);
// Request i: its image, at the frame's time plus the request's offset, as
// a new Layer in slot i (without image when the fetch failed).
void fetchImageParameter(ImageParameterList& list, Host& host, const Parameters& params, std::uint64_t i);
// 0 for ordinal 0, else the host id of the ordinal-th image-reference
// parameter in index order; std::invalid_argument "Invalid layer" when
// there are fewer.
FxParamId imageParameterId(const Parameters& params, std::uint64_t ordinal);
// Releases bitmap record i and texture record i, where they exist.
void releaseImageParameter(ImageParameterList& list, std::uint64_t i) noexcept;

// The image of parameter id (0: the input) at time, with the host's render
// information. Hosts that deliver bitmaps directly are asked for one;
// otherwise a texture is fetched and read back into a bitmap in host memory
// (depth 16 read as 32-bit float; channel-order word 0 for float, 2 for 8-bit).
// Allocation failures throw std::bad_alloc.
void fetchParameterBitmap(ParameterBitmap& record, FxParamId id, double time);
void fetchParameterTexture(ParameterTexture& record, FxParamId id, double time);
void releaseParameterBitmap(ParameterBitmap& record) noexcept;
void releaseParameterTexture(ParameterTexture& record) noexcept;

// Draws the texture where the adapter's current output texture lies and
// reads that area into the bitmap (at most the bitmap's size). Host GL state
// is the same afterwards as before. False, with nothing read, when the
// adapter's output image is not a texture, the bitmap has no pixels or no
// OpenGL context is current.
bool readTextureIntoBitmap(Host& host, FxTexture& texture, FxBitmap& bitmap);

// Destroys every Layer and empties its slot.
void deleteLayers(std::vector<Layer*>& layers) noexcept;

}  // namespace OV::Host::FxPlug
