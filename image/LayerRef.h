#pragma once
// How filters hand images to each other: a pair of counted (or borrowed)
// handles, one to a processor layer and one to a device image, and the
// pixel-format record nodes compare, size and convert with.
#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

#include "image/GpuSeam.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"

namespace OV::Image {

// Releases the device object through entry 15 when the image's context,
// its table and the object are present, then frees the record.
void releaseGpuImage(GpuImage* image) noexcept;

// Two halves, each empty, borrowed (no count) or owned together with every
// reference sharing its count; the release that brings a count to 0 destroys
// the image. Counts change atomically with full barriers.
template <class LayerT>
class LayerRef {
public:
    LayerRef() noexcept = default;
    LayerRef(const LayerRef& other) noexcept { assign(other); }
    LayerRef& operator=(const LayerRef& other) noexcept {
        if (this != &other) assign(other);
        return *this;
    }
    ~LayerRef() {
        releaseGpu();
        releaseLayer();
    }

    LayerT* layer = nullptr;
    std::atomic<std::int32_t>* layerCount = nullptr;
    GpuImage* gpuImage = nullptr;
    std::atomic<std::int32_t>* gpuCount = nullptr;

    bool holdsImage() const noexcept { return layer != nullptr || gpuImage != nullptr; }

    void assign(const LayerRef& other) noexcept {
        assignLayer(other);
        assignGpu(other);
    }
    void assignLayer(const LayerRef& other) noexcept {
        LayerT* l = other.layer;
        auto* c = other.layerCount;
        if (c) c->fetch_add(1, std::memory_order_seq_cst);  // before the release: other may be this
        releaseLayer();
        layer = l;
        layerCount = c;
    }
    void assignGpu(const LayerRef& other) noexcept {
        GpuImage* g = other.gpuImage;
        auto* c = other.gpuCount;
        if (c) c->fetch_add(1, std::memory_order_seq_cst);
        releaseGpu();
        gpuImage = g;
        gpuCount = c;
    }
    // Points at the image; owned starts a new count of 1, else borrowed.
    // A failed count allocation deletes an owned image and rethrows.
    void adoptLayer(LayerT* image, bool owned) {
        releaseLayer();
        if (image && owned) {
            try {
                layerCount = new std::atomic<std::int32_t>(1);
            } catch (...) {
                delete image;
                throw;
            }
        }
        layer = image;
    }
    void adoptGpu(GpuImage* image, bool owned) {
        releaseGpu();
        if (image && owned) {
            try {
                gpuCount = new std::atomic<std::int32_t>(1);
            } catch (...) {
                releaseGpuImage(image);
                throw;
            }
        }
        gpuImage = image;
    }
    void releaseLayer() noexcept {
        if (layerCount && layerCount->fetch_sub(1, std::memory_order_seq_cst) == 1) {
            delete layer;  // the layer's destructor gives its image and memory back
            delete layerCount;
        }
        layer = nullptr;
        layerCount = nullptr;
    }
    void releaseGpu() noexcept {
        if (gpuCount && gpuCount->fetch_sub(1, std::memory_order_seq_cst) == 1) {
            releaseGpuImage(gpuImage);
            delete gpuCount;
        }
        gpuImage = nullptr;
        gpuCount = nullptr;
    }
    void release() noexcept {
        releaseGpu();
        releaseLayer();
    }
};

template <class LayerT>
void assignLayerRef(LayerRef<LayerT>& dst, const LayerRef<LayerT>& src) { dst.assign(src); }
template <class LayerT>
void assignLayerHandle(LayerRef<LayerT>& dst, const LayerRef<LayerT>& src) { dst.assignLayer(src); }
template <class LayerT>
void assignGpuHandle(LayerRef<LayerT>& dst, const LayerRef<LayerT>& src) { dst.assignGpu(src); }
template <class LayerT>
void adoptLayerHandle(LayerRef<LayerT>& ref, LayerT* layer, bool owned) { ref.adoptLayer(layer, owned); }
template <class LayerT>
void adoptGpuHandle(LayerRef<LayerT>& ref, GpuImage* image, bool owned) { ref.adoptGpu(image, owned); }
template <class LayerT>
void releaseLayerHandle(LayerRef<LayerT>& ref) noexcept { ref.releaseLayer(); }
template <class LayerT>
void releaseGpuHandle(LayerRef<LayerT>& ref) noexcept { ref.releaseGpu(); }

}  // namespace OV::Image
