// The per-band choice between the blend builds and the portable drivers.
#include <atomic>
#include <string>

#include "image/Exception.h"
#include "image/blend/BlendEntries.h"
#include "image/blend/BlendRows.h"

namespace OV::Image {

// Maps a level to its compiled entry block; Portable and any other level have none and yield null.
const BlendEntryBlock* blendEntries(IsaLevel level) {
    switch (level) {
    case IsaLevel::SSE4_1: return &sse41::blendEntryBlock;
    case IsaLevel::SSSE3: return &ssse3::blendEntryBlock;
    case IsaLevel::SSE2: return &sse2::blendEntryBlock;
    default: return nullptr;
    }
}

// Built on the first call and reused afterwards, so the hardware mask it holds is the one read at
// that first call.
const BlendEntryBlocks& blendEntryBlocks() {
    static const BlendEntryBlocks blocks{&sse41::blendEntryBlock, &ssse3::blendEntryBlock, &sse2::blendEntryBlock,
                                         hardwareCpuFeatures()};
    return blocks;
}

namespace {

// One run counter per IsaLevel, indexed by the level's integer value; blendBandRuns only reads
// indices 0 to 3.
std::atomic<std::uint64_t> gBandRuns[4];

IsaLevel recordRun(IsaLevel level) {
    gBandRuns[static_cast<int>(level)].fetch_add(1, std::memory_order_relaxed);
    return level;
}

// A rectangle holds pixels only when both spans are positive, so x0 = x1 = 5 or an inverted span
// counts as empty.
bool holdsPixels(const Rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// Only the first three fields travel; margins are 0 on every path.
ImageView entryView(const ImageView& v) {
    ImageView c;
    c.bounds = v.bounds;
    c.pixels = v.pixels;
    c.rowBytes = v.rowBytes;
    return c;
}

SourceView portableSource(const ImageView& v, const std::uint8_t* zero) {
    SourceView s;
    static_cast<ImageView&>(s) = entryView(v);
    s.zeroPixel = zero;
    return s;
}

}  // namespace

void blendRowsPortableByMode(PixelType type, std::int32_t mode, const ImageView& dst, const SourceView& backdrop,
                             const SourceView& layer, const Rect& area, const PortableBlendParams& params,
                             Progress& progress) {
    // The drivers treat Behind as Normal, so the sources are exchanged here: the layer goes first
    // and the backdrop second.
    const bool behind = mode == static_cast<std::int32_t>(BlendMode::Behind);
    const SourceView& first = behind ? layer : backdrop;
    const SourceView& second = behind ? backdrop : layer;
    BlendRowsFn rows = nullptr;
    switch (type) {
    case PixelType::RGBA_U8: rows = blendRowsFunction<PixelType::RGBA_U8>(mode); break;
    case PixelType::ARGB_U8: rows = blendRowsFunction<PixelType::ARGB_U8>(mode); break;
    case PixelType::RGBA_F32: rows = blendRowsFunction<PixelType::RGBA_F32>(mode); break;
    case PixelType::ARGB_F32: rows = blendRowsFunction<PixelType::ARGB_F32>(mode); break;
    default:
        throw Exception("blendRowsPortable",
                        "no portable blend path for pixel type " + std::to_string(static_cast<int>(type)));
    }
    rows(dst, first, second, area, params, progress);
}

IsaLevel blendBand(PixelType type, const ImageView& dst, const ImageView& backdrop, const ImageView& layer,
                   const Rect& band, Progress& progress, std::int32_t mode, float opacity, CpuFeatures features,
                   const BlendEntryBlocks& blocks) {
    // The index selects the entry from each block's entries array, so it is range-checked before
    // any build is tried.
    const int index = static_cast<int>(type);
    if (index < 0 || index >= kPixelTypeCount)
        throw Exception("blendBand", "unknown pixel type " + std::to_string(index));
    // An empty band skips the destination check, so it needs neither pixels nor bounds that
    // contain it.
    if (band.x1 > band.x0 && band.y1 > band.y0 && (dst.pixels == nullptr || !containsRect(dst.bounds, band)))
        throw Exception("blendBand", "band reaches outside the destination image");
    if ((backdrop.pixels == nullptr && holdsPixels(backdrop.bounds)) ||
        (layer.pixels == nullptr && holdsPixels(layer.bounds)))
        throw Exception("blendBand", "a source image has bounds but no pixels");

    // Margins are dropped, so every build and the portable path see the same bounds, pixels and
    // rowBytes.
    const ImageView d = entryView(dst), b = entryView(backdrop), s = entryView(layer);
    const struct {
        CpuFeatures bit;
        IsaLevel level;
        const BlendEntryBlock* block;
    } builds[] = {{kCpuSSE4_1, IsaLevel::SSE4_1, blocks.sse41},
                  {kCpuSSSE3, IsaLevel::SSSE3, blocks.ssse3},
                  {kCpuSSE2, IsaLevel::SSE2, blocks.sse2}};
    // A real build never runs where the processor lacks its instructions,
    // whatever mask the caller passes; test blocks go by the mask alone.
    const CpuFeatures hardware = hardwareCpuFeatures();
    // Builds are tried from SSE4.1 down. A build runs only when the caller's mask, the block set's
    // hardware mask and a present block all allow it. An entry that returns false passes the band
    // to the next build, and after the last one to the portable drivers.
    for (const auto& build : builds) {
        if (!(features & build.bit) || build.block == nullptr || !(blocks.hardware & build.bit)) continue;
        // The live processor is checked only for the real compiled blocks. A substituted block
        // passes on the masks alone.
        if (build.block == blendEntries(build.level) && !(hardware & build.bit)) continue;
        // The first entry that accepts the band ends the search and is the level counted.
        if (build.block->entries[index](d, b, s, band, progress, mode, opacity)) return recordRun(build.level);
    }

    // One zero pixel for both sources, large enough for any pixel type.
    alignas(16) const std::uint8_t zero[16] = {};
    // Both sources read this zero pixel outside their bounds. The destination is not given one.
    const SourceView bs = portableSource(backdrop, zero), ss = portableSource(layer, zero);
    blendRowsPortableByMode(type, mode, d, bs, ss, band, PortableBlendParams{opacity}, progress);
    return recordRun(IsaLevel::Portable);
}

IsaLevel blendBand(PixelType type, const ImageView& dst, const ImageView& backdrop, const ImageView& layer,
                   const Rect& band, Progress& progress, std::int32_t mode, float opacity) {
    // Uses the current cpuFeatures mask and the shared block set that is built once.
    return blendBand(type, dst, backdrop, layer, band, progress, mode, opacity, cpuFeatures(), blendEntryBlocks());
}

std::uint64_t blendBandRuns(IsaLevel level) {
    const int i = static_cast<int>(level);
    // A level outside 0 to 3 reads as zero runs instead of indexing past the array.
    return i >= 0 && i < 4 ? gBandRuns[i].load(std::memory_order_relaxed) : 0;
}

void resetBlendBandRuns() {
    // Relaxed stores, so a recordRun that runs at the same moment as the reset may still leave a
    // count behind.
    for (auto& r : gBandRuns) r.store(0, std::memory_order_relaxed);
}

}  // namespace OV::Image
