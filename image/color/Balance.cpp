// Baseline half of the balance kernels: parameter blocks, block lookup and the
// one-band render with its choice of build.
#include "image/color/Balance.h"

#include <atomic>
#include <string>

#include "image/Exception.h"

namespace OV::Image {

namespace {

std::atomic<int> gLastBuild{static_cast<int>(IsaLevel::Portable)};

// Lane of R, G, B, A for each channel order (ARGB, BGRA, RGBA).
constexpr int kLane[3][4] = {{1, 2, 3, 0}, {2, 1, 0, 3}, {0, 1, 2, 3}};

bool validPixelType(PixelType type) {
    const int t = static_cast<int>(type);
    return t >= 0 && t < kPixelTypeCount;
}

void requirePixelType(const char* where, PixelType type) {
    if (!validPixelType(type))
        throw Exception(where, "unknown pixel type " + std::to_string(static_cast<int>(type)));
}

int alphaLane(PixelType type) { return kLane[static_cast<int>(channelOrderOf(type))][3]; }

class SilentProgress final : public Progress {};

// The build an entry call takes under this mask (every entry of 0..11 does
// its band, so the first build the mask allows is the one that runs).
IsaLevel balanceBuildFor(CpuFeatures features) {
    if (features & kCpuSSE4_1) return IsaLevel::SSE4_1;
    if (features & kCpuSSE2) return IsaLevel::SSE2;
    return IsaLevel::Portable;
}

}  // namespace

const char* balanceVariantName(BalanceVariant v) {
    switch (v) {
    case BalanceVariant::Plain: return "balance";
    case BalanceVariant::Gamma: return "balance gamma";
    case BalanceVariant::Clamp: return "balance clamp";
    case BalanceVariant::GammaClamp: return "balance gamma clamp";
    }
    return "balance";
}

float balanceExponent(float gamma) {
    // 0.001 < gamma is false for NaN too.
    return 0.001f < gamma ? 1.0f / gamma : 999.99994f;
}

int balanceChannelLane(PixelType type, int channel) {
    requirePixelType("balanceChannelLane", type);
    return kLane[static_cast<int>(channelOrderOf(type))][channel & 3];
}

BalanceParams makeBalanceParams(PixelType type, float scale, float offset, float gamma, bool gammaVariant) {
    requirePixelType("makeBalanceParams", type);
    const SampleType st = sampleTypeOf(type);
    const float o = st == SampleType::F32 ? offset : offset * sampleUnit(st);
    const float e = gammaVariant ? balanceExponent(gamma) : 1.0f;
    const int a = alphaLane(type);
    BalanceParams p;
    for (int lane = 0; lane < 4; ++lane) {
        const bool alpha = lane == a;
        p.scale[lane] = alpha ? 1.0f : scale;
        p.offset[lane] = alpha ? 0.0f : o;
        p.exponent[lane] = alpha ? 1.0f : e;
    }
    return p;
}

BalanceParams makeBalanceParams(PixelType type, const float* scaleRGBA, const float* offsetRGBA, float gamma,
                                bool gammaVariant) {
    requirePixelType("makeBalanceParams", type);
    const SampleType st = sampleTypeOf(type);
    const float e = gammaVariant ? balanceExponent(gamma) : 1.0f;
    BalanceParams p;
    for (int c = 0; c < 4; ++c) {
        const int lane = balanceChannelLane(type, c);
        p.scale[lane] = scaleRGBA[c];
        p.offset[lane] = st == SampleType::F32 ? offsetRGBA[c] : offsetRGBA[c] * sampleUnit(st);
        p.exponent[lane] = c == 3 ? 1.0f : e;
    }
    return p;
}

bool balanceScalarEntryUnavailable(const ImageView&, const ImageView&, const Rect&, Progress&, float, float, float) {
    return false;
}
bool balanceVectorEntryUnavailable(const ImageView&, const ImageView&, const Rect&, Progress&, const float*,
                                   const float*, float) {
    return false;
}

const BalanceEntryBlock* balanceEntryBlock(IsaLevel level, BalanceVariant v) {
    switch (level) {
    case IsaLevel::SSE4_1: return &sse41::balanceEntryBlock(v);
    case IsaLevel::SSE2: return &sse2::balanceEntryBlock(v);
    default: return nullptr;
    }
}

BalanceRowsFn balanceRowsFunction(IsaLevel level, BalanceVariant v, PixelType type) {
    switch (level) {
    case IsaLevel::SSE4_1: return sse41::balanceRowsFunction(v, type);
    case IsaLevel::SSE2: return sse2::balanceRowsFunction(v, type);
    default: return nullptr;
    }
}

IsaLevel lastBalanceBuild() { return static_cast<IsaLevel>(gLastBuild.load(std::memory_order_relaxed)); }

namespace {

// One area that lies inside both images: entry of the best build, else the
// portable rows. Returns the build that ran.
IsaLevel balanceArea(PixelType type, BalanceVariant variant, const ImageView& dst, const ImageView& src,
                     const Rect& area, Progress& progress, float gamma, ScaleOffset map, CpuFeatures features) {
    const int t = static_cast<int>(type);
    for (IsaLevel level : {IsaLevel::SSE4_1, IsaLevel::SSE2}) {
        if (!(features & isaLevelBit(level))) continue;
        const BalanceEntryBlock* block = balanceEntryBlock(level, variant);
        if (block && block->entries[t].scalar(dst, src, area, progress, map.scale, map.offset, gamma)) return level;
    }
    ImageView source = src;
    source.marginLeft = source.marginTop = source.marginRight = source.marginBottom = 0;
    const SampleType st = sampleTypeOf(type);
    const PortableBalanceParams params{map.scale, st == SampleType::F32 ? map.offset : map.offset * sampleUnit(st),
                                       balanceExponent(gamma)};
    balanceRowsPortable(type, variant, dst, source, area, params, progress);
    return IsaLevel::Portable;
}

// Regions of the band outside the source read the zero pixel: run the same
// kernels over a strip of zero pixels whose row bytes are 0.
void balanceOutsideSource(PixelType type, BalanceVariant variant, const ImageView& dst, const Rect& region,
                          float gamma, ScaleOffset map, CpuFeatures features) {
    if (isEmpty(region)) return;
    constexpr std::int32_t kStrip = 64;
    alignas(16) static constexpr std::uint8_t kZeros[kStrip * 16] = {};
    SilentProgress silent;
    for (std::int64_t x = region.x0; x < region.x1; x += kStrip) {
        const std::int32_t x1 = static_cast<std::int32_t>(x + kStrip < region.x1 ? x + kStrip : region.x1);
        const Rect strip{static_cast<std::int32_t>(x), region.y0, x1, region.y1};
        ImageView zero;
        zero.bounds = strip;
        zero.pixels = const_cast<std::uint8_t*>(kZeros);  // only read
        zero.rowBytes = 0;
        balanceArea(type, variant, dst, zero, strip, silent, gamma, map, features);
    }
}

IsaLevel renderBand(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band,
                    Progress& progress, bool clamp, float gamma, ScaleOffset map, CpuFeatures features) {
    requirePixelType("renderBalanceBand", type);
    const BalanceVariant variant = balanceVariantOf(clamp, gamma);

    // Never write outside the destination.
    Rect area = band;
    intersectRect(area, dst.bounds);
    if (isEmpty(area)) return balanceBuildFor(features);
    if (!dst.pixels) throw Exception("renderBalanceBand", "destination has no pixels");

    // Read only inside the source; the rest of the area reads the zero pixel.
    Rect inside = area;
    intersectRect(inside, src.bounds);
    if (!isEmpty(inside) && !src.pixels) throw Exception("renderBalanceBand", "source has no pixels");

    IsaLevel used;
    if (inside == area) {
        used = balanceArea(type, variant, dst, src, area, progress, gamma, map, features);
    } else {
        // Worked in blocks of the report rhythm, so progress and cancel go by
        // the band's own rows whatever part of it the source covers.
        used = balanceBuildFor(features);
        SilentProgress silent;
        const std::int64_t rows = std::int64_t(area.y1) - area.y0;
        for (std::int64_t first = 0; first < rows; first += 32) {
            const Rect block{area.x0, static_cast<std::int32_t>(area.y0 + first), area.x1,
                             static_cast<std::int32_t>(area.y0 + (first + 32 < rows ? first + 32 : rows))};
            Rect in = block;
            intersectRect(in, src.bounds);
            if (isEmpty(in)) in = Rect{block.x0, block.y0, block.x0, block.y0};
            const Rect top{block.x0, block.y0, block.x1, in.y0};
            const Rect bottom{block.x0, in.y1, block.x1, block.y1};
            const Rect left{block.x0, in.y0, in.x0, in.y1};
            const Rect right{in.x1, in.y0, block.x1, in.y1};
            for (const Rect& region : {top, left, right, bottom})
                balanceOutsideSource(type, variant, dst, region, gamma, map, features);
            if (!isEmpty(in)) used = balanceArea(type, variant, dst, src, in, silent, gamma, map, features);
            reportRow(progress, first, rows);
        }
    }
    gLastBuild.store(static_cast<int>(used), std::memory_order_relaxed);
    return used;
}

}  // namespace

IsaLevel renderBalanceBand(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band,
                           Progress& progress, bool clamp, float gamma, ScaleOffset map) {
    // Asked anew for every band, never cached.
    return renderBand(type, dst, src, band, progress, clamp, gamma, map, cpuFeatures());
}

IsaLevel renderBalanceBand(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band,
                           Progress& progress, bool clamp, float gamma, ScaleOffset map, CpuFeatures features) {
    // A build the processor lacks is never run, whatever the caller asks.
    return renderBand(type, dst, src, band, progress, clamp, gamma, map, features & hardwareCpuFeatures());
}

}  // namespace OV::Image
