/*
 * Implements Layer, a handle on one host bitmap or texture placed in graph coordinates, together
 * with the byte-level work done on it. A Layer either wraps a host image it does not own, or makes
 * its own bitmap in its HostMemoryBlock (ownsImage true), with the first pixel at imageX, imageY.
 * pixelAddress turns graph coordinates into a memory address using those fields and the row step,
 * and copy, replicate and clear walk an overlap row by row through it. Views made by
 * borrowLayerArea share another layer's image without owning it, so the owner must outlive them.
 * Channel-order codes are resolved per host, and the host app's capabilities or identity are
 * consulted only where the stored code depends on the host.
 */
#include "OVCommon/OVBase/Layer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "image/Exception.h"

namespace OV::Host::FxPlug {

namespace {

// Keeps only the low 32 bits, so a size of 2^32 + 5 becomes 5, and a size from 2^31 up to 2^32 - 1
// turns negative.
std::int32_t truncate32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

bool isTexture(const FxImage* image) { return image && image->imageType() == kFxImageTypeTexture; }

// Width and height of a rect in 64 bits; negative for an inverted side.
std::int64_t spanX(const Rect& r) { return std::int64_t(r.x1) - r.x0; }
std::int64_t spanY(const Rect& r) { return std::int64_t(r.y1) - r.y0; }

// Row walk shared by copy, replicate and clear: the first byte of row i of
// the overlap, as an offset that never leaves the image.
struct RowWalk {
    // Address of the overlap's top-left pixel; rows step by the image's row step, which may be
    // negative.
    std::uint8_t* first = nullptr;
    std::int64_t rowBytes = 0;
    std::uint8_t* row(std::int64_t i) const { return first + i * rowBytes; }
};

// Throws rather than walking from a null base, which is what textures, images without data and
// layers without an image give.
RowWalk rowWalk(const Layer& layer, const Rect& r, const char* where) {
    auto* first = static_cast<std::uint8_t*>(pixelAddress(layer, r.x0, r.y0));
    if (!first) throw std::invalid_argument(std::string(where) + ": the layer has no pixels in memory");
    return RowWalk{first, layerRowBytes(layer)};
}

// Sample sizes must agree: one byte count serves both sides of a copy.
std::int64_t rowLength(const Layer& dst, const Layer& src, const Rect& r, const char* where) {
    // Example: an overlap 10 pixels wide with 4-byte pixels moves 40 bytes per row.
    const std::uint64_t dstBytes = layerPixelBytes(dst), srcBytes = layerPixelBytes(src);
    if (dstBytes != srcBytes)
        throw std::invalid_argument(std::string(where) + ": source and destination samples differ in size");
    return static_cast<std::int64_t>(dstBytes) * spanX(r);
}

}  // namespace

// ---- Layer ----

Layer::Layer(Host* host, FxImage* image, void* glContext)
    : host(host), image(image), memory(host), glContext(glContext) {
    // Without an image the bounds stay empty; pixelArea copies whatever the bounds became.
    if (image) bounds = Rect{0, 0, truncate32(image->width()), truncate32(image->height())};
    pixelArea = bounds;
}

Layer::~Layer() {
    releaseLayerImage();
    memory.release();
}

// The memory block follows the host, so later allocations go to the new one.
void Layer::setHost(Host* newHost) noexcept {
    host = newHost;
    memory.setHost(newHost);
}

void Layer::releaseLayerImage() noexcept {
    // Borrowed images and views return at once, because their pixels belong to another owner.
    if (!ownsImage || !image) return;
    image->release();
    image = nullptr;
    ownsImage = false;
    memory.release();
}

void Layer::allocateBitmap(std::int32_t width, std::int32_t height, std::uint64_t depth) {
    allocateBitmap(Rect{0, 0, width, height}, depth);
}

void Layer::allocateBitmap(const Rect& rect, std::uint64_t depth) {
    releaseLayerImage();
    bounds = pixelArea = rect;
    // Example: the rect {10, 10, 10, 20} is 0 wide, so the layer keeps those bounds and gets no
    // image.
    if (spanX(rect) <= 0 || spanY(rect) <= 0) return;
    // Starts from the host's current image description, so every format field except size, depth
    // and kind follows the host; without a host a default description is used.
    HostImageInfo info = host ? host->imageInfo : HostImageInfo{};
    // Resolved with owns false, so the host's stored word is interpreted rather than passed
    // through.
    info.channelOrder = hostChannelOrderCode(host ? &host->hostApp() : nullptr, info, false);
    info.width = static_cast<std::uint64_t>(spanX(rect));
    info.height = static_cast<std::uint64_t>(spanY(rect));
    info.depth = depth;
    info.imageKind = kFxImageTypeBitmap;
    createBitmap(rect, info);
}

void Layer::allocateBitmapLike(const Layer& other) { allocateBitmapLike(other, other.bounds); }

void Layer::allocateBitmapLike(const Layer& other, const Rect& rect) {
    // Read before anything is released: `other` may be this layer.
    HostImageInfo info = other.image ? other.image->imageInfo() : HostImageInfo{};
    info.channelOrder = layerChannelOrderCode(other);
    // Copied because rect may be other.bounds, which is this layer's own bounds when other is this
    // layer.
    const Rect area = rect;
    releaseLayerImage();
    bounds = pixelArea = area;
    if (spanX(area) <= 0 || spanY(area) <= 0) return;
    info.width = static_cast<std::uint64_t>(spanX(area));
    info.height = static_cast<std::uint64_t>(spanY(area));
    if (info.depth == 16) info.depth = 32;  // 16-bit images are worked on as float
    info.imageKind = kFxImageTypeBitmap;
    createBitmap(area, info);
}

void Layer::createBitmap(const Rect& rect, const HostImageInfo& info) {
    const Rect area = rect;  // rect may be this layer's own bounds
    releaseLayerImage();
    bounds = pixelArea = area;
    // The image's first pixel is placed at the rect's origin; pixelAddress subtracts these values.
    imageX = area.x0;
    imageY = area.y0;
    const std::int64_t w = spanX(area), h = spanY(area);
    if (w <= 0 || h <= 0) return;
    if (info.depth != 8 && info.depth != 16 && info.depth != 32)
        throw OV::Exception("createBitmap", "unsupported depth " + std::to_string(info.depth) +
                                                " (8, 16 or 32 bits per channel)");
    // The row step and the total size come from the width in pixels and the depth; the bitmap is
    // then built over exactly this memory.
    const std::uint64_t rowBytes = bitmapRowBytes(w, info.depth);
    // The block is pointed at the layer's current host before it allocates.
    memory.setHost(host);
    memory.allocate(bitmapByteSize(w, h, info.depth));

    HostImageInfo description = info;
    description.width = static_cast<std::uint64_t>(w);
    description.height = static_cast<std::uint64_t>(h);
    FxBitmap* bitmap = FxBitmap::create(description, static_cast<std::int64_t>(rowBytes), memory.data());
    if (!bitmap) {
        // Nothing wraps the memory now: give it back at once.
        memory.release();
        throw std::bad_alloc();
    }
    image = bitmap;
    // From here on the layer releases both the bitmap and the memory itself.
    ownsImage = true;
}

void Layer::resizeLayer(const Rect& rect) {
    // Equal bounds return before the image check, so a layer without an image passes here.
    if (bounds == rect) return;
    if (!image) throw OV::Exception("resizeLayer", "the layer has no image to take the depth from");
    // The new bitmap is built beside the old one, the overlap is copied, and then the two swap;
    // temporary's destructor frees the old bitmap, and a throw before the swap leaves this layer
    // unchanged.
    Layer temporary(host);
    // Example: bounds {0,0,100,100} resized to {50,0,150,100} copies columns 50 to 99; the rest of
    // the new bitmap stays as allocated.
    temporary.allocateBitmap(rect, image->depth());
    copyLayerOverlap(temporary, *this);
    swapLayers(*this, temporary);
}

// ---- operations on layers ----

void swapLayers(Layer& a, Layer& b) noexcept {
    // ownsImage travels with the image and the memory, so only the side that holds the made bitmap
    // frees it.
    std::swap(a.image, b.image);
    std::swap(a.bounds, b.bounds);
    std::swap(a.pixelArea, b.pixelArea);
    a.memory.swap(b.memory);
    std::swap(a.glContext, b.glContext);
    std::swap(a.ownsImage, b.ownsImage);
    std::swap(a.imageX, b.imageX);
    std::swap(a.imageY, b.imageY);
}

// Example: with src bounds {0,0,100,100} and rect {50,50,200,200}, dst sees {50,50,100,100} of
// src's pixels at the same addresses, because imageX, imageY and pixelArea come along with the
// image.
void borrowLayerArea(Layer& dst, const Layer& src, const Rect& rect) {
    if (&dst == &src) {
        // A view of itself: keep what it owns, only narrow it.
        dst.bounds = overlapRect(rect, dst.bounds);
        return;
    }
    // Copied before the release, because rect may be dst's own bounds.
    const Rect area = rect;
    dst.releaseLayerImage();
    dst.image = src.image;
    dst.pixelArea = src.pixelArea;
    dst.imageX = src.imageX;
    dst.imageY = src.imageY;
    dst.ownsImage = false;
    dst.bounds = overlapRect(area, src.bounds);
}

void copyLayerOverlap(Layer& dst, const Layer& src) {
    const Rect r = overlapRect(dst.bounds, src.bounds);
    // An empty overlap returns before any check, so layers that do not overlap pass even when
    // their samples differ or they have no pixels in memory.
    if (r.y0 >= r.y1 || r.x0 >= r.x1) return;
    const std::int64_t length = rowLength(dst, src, r, "copyLayerOverlap");
    const RowWalk to = rowWalk(dst, r, "copyLayerOverlap");
    const RowWalk from = rowWalk(src, r, "copyLayerOverlap");
    // memmove: a view and its owner may share rows.
    for (std::int64_t i = 0, rows = spanY(r); i < rows; ++i)
        std::memmove(to.row(i), from.row(i), static_cast<std::size_t>(length));
}

void replicateLayerRow(Layer& dst, const Layer& src) {
    const Rect r = overlapRect(dst.bounds, src.bounds);
    if (r.y0 >= r.y1 || r.x0 >= r.x1) return;
    const std::int64_t length = rowLength(dst, src, r, "replicateLayerRow");
    const RowWalk to = rowWalk(dst, r, "replicateLayerRow");
    const RowWalk from = rowWalk(src, r, "replicateLayerRow");
    // Every destination row takes the same source row, the one at the overlap's top (y = r.y0).
    for (std::int64_t i = 0, rows = spanY(r); i < rows; ++i)
        std::memmove(to.row(i), from.row(0), static_cast<std::size_t>(length));
}

void clearLayerArea(Layer& layer, const Rect& rect) {
    const Rect r = overlapRect(layer.bounds, rect);
    if (r.y0 >= r.y1 || r.x0 >= r.x1) return;
    // No sample-size check is made here: the clear uses only this layer's pixel size.
    const auto length = static_cast<std::size_t>(static_cast<std::int64_t>(layerPixelBytes(layer)) * spanX(r));
    const RowWalk rows = rowWalk(layer, r, "clearLayerArea");
    for (std::int64_t i = 0, n = spanY(r); i < n; ++i) std::memset(rows.row(i), 0, length);
}

void* pixelAddress(const Layer& layer, std::int32_t x, std::int32_t y) {
    // Textures and missing data give null, so no address is ever formed into a texture.
    if (!layer.image || isTexture(layer.image)) return nullptr;
    auto* data = static_cast<std::uint8_t*>(layer.image->dataPtr());
    if (!data) return nullptr;
    // Example: with imageX 10, imageY 20, row step 400 and 4-byte pixels, pixel (12, 21) lies 1 *
    // 400 + 2 * 4 = 408 bytes in.
    const std::int64_t offset = (std::int64_t(y) - layer.imageY) * layerRowBytes(layer) +
                                (std::int64_t(x) - layer.imageX) * static_cast<std::int64_t>(layerPixelBytes(layer));
    return data + offset;
}

bool layerHasStorage(const Layer& layer) {
    // A texture counts as storage even though pixelAddress gives null for it.
    if (isTexture(layer.image)) return true;
    // The address at the bounds' origin is null exactly when the data is;
    // asking the data avoids forming an address for empty bounds.
    return layer.image && layer.image->dataPtr() != nullptr;
}

std::int64_t layerRowBytes(const Layer& layer) {
    const FxImage* image = layer.image;
    if (!image) return 0;
    // Uses the image's own row step when it reports one; otherwise assumes packed rows of four
    // channels, for example 1 byte * 100 pixels * 4 = 400.
    if (image->respondsToSelector("rowBytes")) return image->rowBytes();
    return static_cast<std::int64_t>(image->bytes() * image->width() * 4);
}

std::uint64_t layerPixelBytes(const Layer& layer) { return layer.image ? layer.image->bytes() * 4 : 0; }

// 255 for 8-bit images and 1 for any other depth, including a layer without an image.
int layerWhiteValue(const Layer& layer) { return layer.image && layer.image->depth() == 8 ? 255 : 1; }

std::int64_t layerOrigin(const Layer& layer) {
    // -1 means not cached; any other cached value takes precedence over the image.
    if (layer.originCache != -1) return layer.originCache;
    return layer.image ? static_cast<std::int64_t>(layer.image->origin()) : 0;
}

bool layerOriginIsZero(const Layer& layer) { return layerOrigin(layer) == 0; }

bool layerIsPremultiplied(const Layer& layer) { return layer.image && layer.image->isPremultiplied(); }

bool layerTextureInfo(const Layer& layer, void*& context, double& left, double& right, double& top,
                      double& bottom) {
    context = nullptr;
    left = right = top = bottom = 0;
    const auto* texture = isTexture(layer.image) ? dynamic_cast<const FxTexture*>(layer.image) : nullptr;
    if (!texture || !layer.glContext) return false;
    context = layer.glContext;
    texture->getTextureCoords(&left, &right, &bottom, &top);
    if (layerOrigin(layer) == 0) std::swap(top, bottom);
    return true;
}

bool layerTextureName(const Layer& layer, std::uint32_t& textureId, std::uint32_t& target) {
    textureId = target = 0;
    const auto* texture = isTexture(layer.image) ? dynamic_cast<const FxTexture*>(layer.image) : nullptr;
    if (!texture) return false;
    textureId = texture->textureId();
    target = texture->target();
    return true;
}

void renderScale(const Host& host, float& x, float& y) {
    const double sx = host.renderInfo.scaleX, sy = host.renderInfo.scaleY;
    // The upper bound is the largest float, so the casts below never overflow; for example 1e40 or
    // -0.5 throws, while 0.5 passes.
    constexpr double kMax = std::numeric_limits<float>::max();
    // Negated tests so that NaN is refused too.
    if (!(sx >= 0 && sx <= kMax) || !(sy >= 0 && sy <= kMax))
        throw std::invalid_argument("renderScale: the host's render scale is not a finite non-negative number");
    x = static_cast<float>(sx);
    y = static_cast<float>(sy);
}

void renderScale(const Layer& layer, float& x, float& y) {
    if (!layer.host) throw std::invalid_argument("renderScale: the layer has no host");
    renderScale(*layer.host, x, y);
}

// Only the x scale is returned, but y is still checked.
float renderScale(const Host& host) {
    float x = 0, y = 0;
    renderScale(host, x, y);
    return x;
}

// ---- channel order ----

std::uint64_t hostChannelOrderCode(HostApp* app, const HostImageInfo& info, bool owns) {
    const std::uint64_t word = info.channelOrder;
    // A texture with word 2 resolves to RGBA on any host.
    if (info.imageKind == kFxImageTypeTexture && word == 2) return kChannelOrderRGBA;
    if (owns) return word;  // a bitmap we made carries its resolved code
    // Identified only where the answer depends on the host.
    const auto identify = [app] {
        if (!app) return HostKind::Unidentified;
        app->identifyHost();
        return app->kind();
    };
    // An 8-bit image with word 0 is RGBA only while the host stays unidentified, and ARGB on any
    // identified host.
    if (info.depth == 8 && word == 0)
        return identify() == HostKind::Unidentified ? kChannelOrderRGBA : kChannelOrderARGB;
    if (info.depth == 32 && word == 2) {
        // A capabilities object decides when one exists; only hosts without one fall back on their
        // identity.
        if (FxHostCapabilities* caps = app ? app->capabilities() : nullptr)
            return caps->formatsFloatRGBABitmapsAsARGB() ? kChannelOrderRGBA : kChannelOrderARGB;
        const HostKind kind = identify();
        return kind == HostKind::FinalCutPro || kind == HostKind::FinalCutExpress ? kChannelOrderRGBA
                                                                                   : kChannelOrderARGB;
    }
    // Every other combination keeps the stored word.
    return word;
}

std::uint64_t layerChannelOrderCode(const Layer& layer) {
    const HostImageInfo info = layer.image ? layer.image->imageInfo() : HostImageInfo{};
    // ownsImage is passed as owns, so a bitmap the layer made returns its code as stored.
    return hostChannelOrderCode(layer.host ? &layer.host->hostApp() : nullptr, info, layer.ownsImage);
}

bool layerChannelPermutation(const Layer& layer, std::array<int, 4>& order) {
    return channelPermutationForCode(layerChannelOrderCode(layer), order);
}

bool layerChannelPermutation(const Layer& layer, int (&order)[4]) {
    std::array<int, 4> found{};
    if (!channelPermutationForCode(layerChannelOrderCode(layer), found)) return false;
    for (int i = 0; i < 4; ++i) order[i] = found[i];
    return true;
}

}  // namespace OV::Host::FxPlug
