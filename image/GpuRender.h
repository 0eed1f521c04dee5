#pragma once
// The graph side of the GPU render mode: kernel launches and the transfers
// between processor layers and device images. Bodies in GpuRender.inl,
// instantiated with the graph for one host adapter (fximage/). The graph
// builds on gpgpu/ (device records, calls, programs, resources); gpgpu/
// knows nothing of the graph.
#include <cstdint>

#include "gpgpu/DeviceCalls.h"
#include "gpgpu/GpuHost.h"
#include "gpgpu/GpuTypes.h"
#include "image/LayerRef.h"

namespace OV::Image {

template <class HostT> class FilterBase;

// The node's own arguments, then each fused node's (trailing empty entries
// dropped) named "<name>_<position>", launched with the node's program.
template <class HostT>
void runFusedKernel(FilterBase<HostT>& node, HostT& host, GpuImage* output, void* const* inputs);

// A texture layer as a device image: wrapped directly (query 1027 answers 1)
// or imported through the interop table.
template <class HostT>
LayerRef<typename FilterBase<HostT>::Layer> wrapTextureLayer(FilterBase<HostT>& node, GpuContext* context);

template <class HostT>
void uploadLayer(FilterBase<HostT>& node, HostT& host, GpuContext* context, GpuHost* gpuHost,
                 const typename FilterBase<HostT>::Layer* like, LayerRef<typename FilterBase<HostT>::Layer>& ref,
                 bool force);
template <class HostT>
void downloadLayer(FilterBase<HostT>& node, HostT& host, GpuContext* context, GpuHost* gpuHost,
                   const typename FilterBase<HostT>::Layer* like, LayerRef<typename FilterBase<HostT>::Layer>& ref,
                   bool force);

// A layer's format as the device sees it: with the kernel swizzle, channel
// order 27 and white 0.
template <class LayerT>
PixelFormat deviceFormatOf(const GpuContext& context, const LayerT& layer);

}  // namespace OV::Image
