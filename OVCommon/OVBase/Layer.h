#pragma once
// The handle of one host image (a bitmap or an OpenGL texture): the
// rectangle of its valid pixels, the graph area they stand for and, when the
// layer made the bitmap, the host memory behind it.
//
// Coordinates: `bounds` and every pixel operation use graph coordinates. A
// host image wrapped by the constructor has its first pixel at (0, 0); a
// bitmap the layer allocates for a rect keeps that rect as its bounds, its
// first pixel at the rect's origin (`imageX`, `imageY`), so every consumer
// addresses it where the graph put it.
#include <array>
#include <cstdint>

#include "OVCommon/OVBase/HostMemory.h"
#include "OVCommon/OVBase/LayerFormat.h"
#include "OVCommon/OVBase/OVHost.h"
#include "image/Rect.h"

namespace OV::Host::FxPlug {

class Layer {
public:
    Layer() noexcept = default;
    // Wraps a host image without retaining it; bounds := {0, 0, width, height}.
    Layer(Host* host, FxImage* image, void* glContext = nullptr);
    explicit Layer(Host* host) noexcept : host(host), memory(host) {}
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    void setHost(Host* newHost) noexcept;

    // Drops an image the layer made, with its memory; anything else stays.
    void releaseLayerImage() noexcept;

    // A new bitmap like the host's current image, at `depth` bits per channel.
    // An empty or inverted rect leaves the layer without image, its bounds and
    // pixel area equal to the rect.
    void allocateBitmap(const Rect& rect, std::uint64_t depth);
    void allocateBitmap(std::int32_t width, std::int32_t height, std::uint64_t depth);
    // A new bitmap like another layer's image (16-bit images become 32-bit).
    void allocateBitmapLike(const Layer& other, const Rect& rect);
    void allocateBitmapLike(const Layer& other);
    // A new bitmap for rect from a prepared description. Depths other than
    // 8, 16 and 32 throw OV::Exception; sizes that cannot be represented and
    // a host that refuses the memory or the bitmap throw std::bad_alloc.
    void createBitmap(const Rect& rect, const HostImageInfo& info);
    // A new bitmap for rect holding the overlapping pixels of the old one.
    void resizeLayer(const Rect& rect);

    Host* host = nullptr;
    FxImage* image = nullptr;
    Rect bounds{0, 0, 0, 0};
    Rect pixelArea{0, 0, 0, 0};
    HostMemoryBlock memory;
    void* glContext = nullptr;
    std::int64_t originCache = -1;  // -1: ask the image
    bool ownsImage = false;
    std::int32_t imageX = 0, imageY = 0;  // graph position of the image's first pixel
};

// Exchanges everything but the host and the origin cache.
void swapLayers(Layer& a, Layer& b) noexcept;
// dst becomes a non-owning view of src's image, clipped to rect.
void borrowLayerArea(Layer& dst, const Layer& src, const Rect& rect);

// Pixels of the overlap of the two bounds, row by row. Layers whose samples
// differ in size, or without pixels in memory, throw std::invalid_argument.
void copyLayerOverlap(Layer& dst, const Layer& src);
// src's top overlapping row into every overlapping row of dst.
void replicateLayerRow(Layer& dst, const Layer& src);
// Zero bytes over the overlap of the layer's bounds and rect.
void clearLayerArea(Layer& layer, const Rect& rect);

inline const Rect& layerBounds(const Layer& layer) { return layer.bounds; }
// Address of pixel (x, y); null for a texture or a layer without image.
void* pixelAddress(const Layer& layer, std::int32_t x, std::int32_t y);
bool layerHasStorage(const Layer& layer);
// The image's row step (negative for rows running backwards in memory).
std::int64_t layerRowBytes(const Layer& layer);
// Bytes per pixel (four channels); 0 without image.
std::uint64_t layerPixelBytes(const Layer& layer);
int layerWhiteValue(const Layer& layer);
std::int64_t layerOrigin(const Layer& layer);
bool layerOriginIsZero(const Layer& layer);
bool layerIsPremultiplied(const Layer& layer);
// For a texture layer with a context: its context and coordinates (top and
// bottom exchanged for a bottom-left origin). Otherwise all zero and false.
bool layerTextureInfo(const Layer& layer, void*& context, double& left, double& right, double& top,
                      double& bottom);

// For a texture layer: the texture's name and target. False (both 0) otherwise.
bool layerTextureName(const Layer& layer, std::uint32_t& textureId, std::uint32_t& target);

// The host's render scale. Non-finite or negative scales throw std::invalid_argument.
void renderScale(const Host& host, float& x, float& y);
void renderScale(const Layer& layer, float& x, float& y);
float renderScale(const Host& host);

// The channel-order code of an image on this host (null: an unidentified host
// without capabilities object).
std::uint64_t hostChannelOrderCode(HostApp* app, const HostImageInfo& info, bool owns);
std::uint64_t layerChannelOrderCode(const Layer& layer);
// Positions in memory of red, green, blue and alpha; false (order untouched)
// for an unsupported code.
bool layerChannelPermutation(const Layer& layer, std::array<int, 4>& order);
bool layerChannelPermutation(const Layer& layer, int (&order)[4]);

}  // namespace OV::Host::FxPlug
