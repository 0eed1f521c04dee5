/*
 * Builds and fills the aligned test images for the HSV correction tests, and holds scalar models
 * of the three ways a build processes pixels: the one-pixel step, the four-pixel step and the row
 * walk. modelRows decides, row by row, which pixels go through modelPixel and which through
 * modelQuad. runBuild calls the real portable rows or a SIMD entry over the same area. samePixel
 * then compares the two results. Every step reads and writes samples through the sample type and
 * the layout from layoutOf, so R, G and B are found in any channel order.
 */
#include "HSVTestSupport.h"

#include <climits>
#include <stdexcept>

namespace OV::Image::hsvtest {

const char* typeName(PixelType t) {
    // Indexed by the enumerator's value, so the order must follow PixelType, the same order as
    // kAllTypes.
    static const char* const names[kPixelTypeCount] = {"ARGB_U8", "ARGB_U15", "ARGB_U16", "ARGB_F32",
                                                       "BGRA_U8", "BGRA_U15", "BGRA_U16", "BGRA_F32",
                                                       "RGBA_U8", "RGBA_U15", "RGBA_U16", "RGBA_F32"};
    return names[static_cast<int>(t)];
}

Layout layoutOf(PixelType t) {
    switch (channelOrderOf(t)) {
    // Memory order puts alpha first: R at 1, G at 2, B at 3, A at 0; BGRA reverses the colours
    // with alpha last, and RGBA is the identity.
    case ChannelOrder::ARGB: return {1, 2, 3, 0};
    case ChannelOrder::BGRA: return {2, 1, 0, 3};
    default: return {0, 1, 2, 3};
    }
}

std::vector<std::uint8_t> TestImage::region() const {
    const auto first = storage().begin() + std::ptrdiff_t(alignedStart());
    // The copy runs 32 bytes past the rows, so stray writes beyond the last row also show up when
    // two regions are compared.
    return std::vector<std::uint8_t>(first, first + std::ptrdiff_t(rowsBytes() + 32));
}

void TestImage::fillRandom(std::mt19937& rng, bool u15Over, bool specials, float lo, float hi) {
    std::uniform_real_distribution<float> f(lo, hi);
    const PixelType t = type();
    const Rect& b = bounds();
    for (std::int32_t y = b.y0; y < b.y1; ++y)
        for (std::int32_t x = b.x0; x < b.x1; ++x)
            for (int c = 0; c < 4; ++c) {
                std::uint8_t* px = at(x, y);
                switch (sampleTypeOf(t)) {
                // U8 keeps the low byte of the 32-bit draw; U16 keeps the low 16 bits, covering
                // 0..65535.
                case SampleType::U8: px[c] = std::uint8_t(rng()); break;
                case SampleType::U16: setSample(t, px, c, double(rng() & 0xFFFF)); break;
                case SampleType::U15:
                    // With u15Over the draw spans 0..65535, past the 0..32768 range; otherwise
                    // rng() % 32769 gives 0..32768 inclusive.
                    setSample(t, px, c, double(u15Over ? rng() & 0xFFFF : rng() % 32769));
                    break;
                case SampleType::F32: {
                    float v = f(rng);
                    if (specials) {
                        // k is 0..63 and only k of 0..4 replaces the value, so about 5 samples in
                        // 64 become NaN, ±inf or ±0.
                        const unsigned k = rng() % 64;
                        if (k == 0) v = NAN;
                        else if (k == 1) v = INFINITY;
                        else if (k == 2) v = -0.0f;
                        else if (k == 3) v = -INFINITY;
                        else if (k == 4) v = 0.0f;
                    }
                    // Float samples sit 4 bytes apart, so channel c starts at byte 4 * c.
                    std::memcpy(px + 4 * c, &v, 4);
                    break;
                }
                }
            }
}

void TestImage::copyPixels(const TestImage& other) {
    const Rect& b = bounds();
    for (std::int32_t y = b.y0; y < b.y1; ++y)
        for (std::int32_t x = b.x0; x < b.x1; ++x) std::memcpy(at(x, y), other.at(x, y), pixelBytes());
}

// Stores a raw value by plain conversion: U8 at byte c, F32 at byte 4 * c, U15 and U16 as 16-bit
// words at byte 2 * c; the caller keeps v within the type's range.
void setSample(PixelType t, std::uint8_t* px, int c, double v) {
    switch (sampleTypeOf(t)) {
    case SampleType::U8: px[c] = std::uint8_t(v); break;
    case SampleType::F32: {
        const float f = float(v);
        std::memcpy(px + 4 * c, &f, 4);
        break;
    }
    default: {
        const std::uint16_t w = std::uint16_t(v);
        std::memcpy(px + 2 * c, &w, 2);
        break;
    }
    }
}

namespace {

// If either argument is NaN the comparison is false and the second argument is returned, so the
// argument order in the callers fixes the result for NaN input.
float maxf(float a, float b) { return a > b ? a : b; }
float minf(float a, float b) { return a < b ? a : b; }

// --- one-pixel step -------------------------------------------------------
float pixelIn(PixelType t, const std::uint8_t* px, int c) {
    const double raw = sampleValue(t, px, c);
    switch (sampleTypeOf(t)) {
    // U8 and U16 divide here, while quadIn multiplies by a reciprocal; the two can differ in the
    // last bit. U15 maps 32768 to exactly 1.0.
    case SampleType::U8: return float(raw) / 255.0f;
    case SampleType::U16: return float(raw) / 65535.0f;
    case SampleType::U15: return float(raw) * (1.0f / 32768.0f);
    default: return float(raw);
    }
}

void pixelOut(PixelType t, std::uint8_t* px, int c, float v) {
    if (sampleTypeOf(t) == SampleType::F32) {
        std::memcpy(px + 4 * c, &v, 4);
        return;
    }
    const float unit = sampleUnit(sampleTypeOf(t));
    const float x = v * unit;
    double q;
    // NaN and non-positive products store 0, products above the unit store the unit, and the rest
    // truncate toward zero: a product of 127.9 stores 127.
    if (std::isnan(x) || x <= 0.0f) q = 0;
    else if (x > unit) q = unit;
    else q = std::trunc(x);
    setSample(t, px, c, q);
}

}  // namespace

void modelPixel(PixelType t, const HsvccParams& p, const std::uint8_t* src, std::uint8_t* dst) {
    const Layout L = layoutOf(t);
    // 16 bytes hold the widest pixel, four floats. Working on a local copy lets src and dst be the
    // same pixel.
    std::uint8_t px[16];
    std::memcpy(px, src, pixelSize(t));
    float R = pixelIn(t, px, L.r), G = pixelIn(t, px, L.g), B = pixelIn(t, px, L.b);
    // Neutral parameters skip the HSV round trip, so samples only go through the
    // normalise-and-store path.
    if (!(p.hueShift == 0.0f && p.saturationFactor == 1.0f && p.valueFactor == 1.0f)) {
        const float mx = maxf(B, maxf(G, R)), mn = minf(B, minf(G, R)), d = mx - mn;
        // Black (or a non-positive max) gets saturation 0, which avoids dividing by zero.
        const float s = mx > 0.0f ? d / mx : 0.0f;
        float raw = 0.0f;
        // Grey pixels get hue 0. For finite input, raw lies in [-1, 5), so h starts in [-1/6, 5/6)
        // and needs only one upward wrap.
        if (d == 0.0f) raw = 0.0f;
        else if (R == mx) raw = (G - B) / d;
        else if (G == mx) raw = (B - R) / d + 2.0f;
        else raw = (R - G) / d + 4.0f;
        float h = raw / 6.0f;
        if (h < 0.0f) h += 1.0f;
        // Only one wrap follows the shift: h = 0.9 with a shift of 0.3 gives 1.2, then 0.2. A
        // shift beyond ±1 can leave h outside [0, 1].
        h = h + p.hueShift;
        if (h > 1.0f) h -= 1.0f;
        else if (h < 0.0f) h += 1.0f;
        const float S = s * p.saturationFactor, V = mx * p.valueFactor, tt = h * 6.0f;
        const float fl = std::floor(tt);
        // A floor that is NaN or outside the 32-bit range becomes INT_MIN, which no case matches,
        // so it lands in the default sector.
        const long long i = (fl >= -2147483648.0f && fl < 2147483648.0f) ? (long long)fl : (long long)INT_MIN;
        const float f = tt - float(i);
        // w falls across even sectors and rises across odd ones. For tt = 1.25: i = 1, f = 0.25, w
        // = 0.25, so R = (1 - 0.25·S)·V, G = V, B = lo.
        const float w = (i % 2 == 0) ? 1.0f - f : f;
        const float lo = (1.0f - S) * V, x = (1.0f - w * S) * V;
        switch (i) {
        case 1: R = x, G = V, B = lo; break;
        case 2: R = lo, G = V, B = x; break;
        case 3: R = lo, G = x, B = V; break;
        case 4: R = x, G = lo, B = V; break;
        case 5: R = V, G = lo, B = x; break;
        // Sector 0 and every unmatched index share this mapping, including 6 when h is exactly 1
        // and INT_MIN.
        default: R = V, G = x, B = lo; break;
        }
    }
    // Only the colour channels are stored; alpha keeps the bytes copied from src.
    pixelOut(t, px, L.r, R);
    pixelOut(t, px, L.g, G);
    pixelOut(t, px, L.b, B);
    std::memcpy(dst, px, pixelSize(t));
}

namespace {

// --- four-pixel step ------------------------------------------------------
float quadIn(PixelType t, const std::uint8_t* px, int c) {
    const double raw = sampleValue(t, px, c);
    switch (sampleTypeOf(t)) {
    case SampleType::U8: return float(raw) * (1.0f / 255.0f);
    case SampleType::U16: return float(raw) * (1.0f / 65535.0f);
    case SampleType::U15: return float(raw) * (1.0f / 32768.0f);
    default: return float(raw);
    }
}

// Round to nearest even of a value already limited from above; values below
// the 32-bit range become INT_MIN, as the conversion does.
long long roundConvert(float v) {
    // nearbyint follows the current rounding mode, round-to-nearest-even by default: 2.5 gives 2
    // and 3.5 gives 4. NaN gives INT_MIN, which the later clamps bring to the lowest value.
    if (std::isnan(v) || v < -2147483648.0f) return INT_MIN;
    return (long long)std::nearbyint(v);
}
long long clampLL(long long v, long long lo, long long hi) { return v < lo ? lo : v > hi ? hi : v; }

void quadOut(PixelType t, IsaLevel build, std::uint8_t* px, int c, float v) {
    const SampleType st = sampleTypeOf(t);
    if (st == SampleType::F32) {
        std::memcpy(px + 4 * c, &v, 4);
        return;
    }
    long long q = 0;
    if (st == SampleType::U8) {
        // 8-bit stores saturate twice, first to the signed 16-bit range and then to 0..255, so NaN
        // and negative values store 0.
        float x = v * 255.0f;
        if (!std::isnan(x) && x > 255.0f) x = 255.0f;
        q = clampLL(clampLL(roundConvert(x), -32768, 32767), 0, 255);
    } else if (build == IsaLevel::SSE4_1) {
        // On this build the 16-bit store saturates unsigned to 0..65535, and U15 is then capped at
        // 32768.
        const float unit = st == SampleType::U16 ? 65535.0f : 32768.0f;
        float x = v * unit;
        if (!std::isnan(x) && x > 65535.0f) x = 65535.0f;
        q = clampLL(roundConvert(x), 0, 65535);
        if (st == SampleType::U15) q = q < 32768 ? q : 32768;
    } else {
        // The other builds shift by -32768 into the signed range, saturate there and add 32768
        // back. For U15 the upper limit of 0 caps the store at 32768: v = 2.0 gives x = 32768,
        // which is clamped to 0 and stored as 32768.
        const float unit = st == SampleType::U16 ? 65535.0f : 32768.0f;
        const float limit = st == SampleType::U16 ? 32767.0f : 0.0f;
        float x = v * unit - 32768.0f;
        if (!std::isnan(x) && x > limit) x = limit;
        q = clampLL(roundConvert(x), -32768, 32767);
        if (st == SampleType::U15 && q > 0) q = 0;
        q += 32768;
    }
    setSample(t, px, c, double(q));
}

struct Rgb {
    float r, g, b;
};

Rgb quadAdjust(const HsvccParams& p, float r, float g, float b) {
    if (p.hueShift == 0.0f && p.saturationFactor == 1.0f && p.valueFactor == 1.0f) return {r, g, b};
    const float mx = maxf(maxf(r, g), b), mn = minf(minf(r, g), b), d = mx - mn;
    const float s = mx > 0.0f ? d / mx : 0.0f;
    // When d is 0 the reciprocal is infinite, but h6 is overwritten with 0 below before use.
    const float rd = 1.0f / d;
    float h6 = (r - g) * rd + 4.0f;
    // Later assignments win, so red beats green and green beats blue when maxima tie, the same
    // priority as the if-chain in modelPixel.
    if (g == mx) h6 = (b - r) * rd + 2.0f;
    if (r == mx) h6 = (g - b) * rd;
    if (d == 0.0f) h6 = 0.0f;
    float h = h6 * 0.166666672f;
    if (h < 0.0f) h = h + 1.0f;
    h = p.hueShift + h;
    // Three wraps, using >= rather than the one-pixel step's >. A shift of 1.7 on h = 0.5 gives
    // 2.2, then 1.2, then 0.2; h = 1 exactly becomes 0.
    if (h >= 1.0f) h = h - 1.0f;
    if (h < 0.0f) h = h + 1.0f;
    if (h >= 1.0f) h = h - 1.0f;
    const float S = p.saturationFactor * s, V = p.valueFactor * mx, tt = h * 6.0f;
    const float lo = (1.0f - S) * V;
    // Outside the 32-bit range (and for NaN) the index is no sector at all.
    if (!(tt >= -2147483648.0f && tt < 2147483648.0f)) return {lo, lo, V};
    const float fl = std::floor(tt);
    const long long i = (long long)fl;
    // f subtracts the float floor itself, not the converted integer as modelPixel does.
    const float f = tt - fl;
    const float w = (i % 2 == 0) ? 1.0f - f : f;
    const float x = (1.0f - w * S) * V;
    switch (i) {
    case 0: return {V, x, lo};
    case 1: return {x, V, lo};
    case 2: return {lo, V, x};
    case 3: return {lo, x, V};
    case 4: return {x, lo, V};
    case 5: return {V, lo, x};
    // Indices outside 0..5, such as those from a hue still negative after the wraps, give (lo, lo,
    // V), unlike modelPixel's sector-0 default.
    default: return {lo, lo, V};
    }
}

}  // namespace

void modelQuad(PixelType t, IsaLevel build, const HsvccParams& p, const std::uint8_t* src, std::uint8_t* dst) {
    const Layout L = layoutOf(t);
    const std::size_t z = pixelSize(t);
    // 64 bytes hold four pixels of up to 16 bytes each; copying in first lets src and dst overlap.
    std::uint8_t in[64], out[64];
    std::memcpy(in, src, 4 * z);
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t* px = in + k * z;
        std::uint8_t* o = out + k * z;
        float ch[4];
        // All four channels go through quadIn and quadOut, so integer alpha is rounded and
        // saturated like the colours.
        for (int c = 0; c < 4; ++c) ch[c] = quadIn(t, px, c);
        const Rgb rgb = quadAdjust(p, ch[L.r], ch[L.g], ch[L.b]);
        ch[L.r] = rgb.r, ch[L.g] = rgb.g, ch[L.b] = rgb.b;
        for (int c = 0; c < 4; ++c) quadOut(t, build, o, c, ch[c]);
    }
    std::memcpy(dst, out, 4 * z);
}

void modelRows(PixelType t, IsaLevel build, TestImage& dst, const TestImage& src, const Rect& area,
               const HsvccParams& p) {
    const std::size_t z = pixelSize(t);
    // Non-portable builds take single pixels until dst reaches a 16-byte address, then groups of
    // four, then single pixels for the rest. The portable build takes every pixel singly.
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        std::int32_t x = area.x0;
        if (build != IsaLevel::Portable) {
            while (x < area.x1 && reinterpret_cast<std::uintptr_t>(dst.at(x, y)) % 16 != 0) {
                modelPixel(t, p, src.at(x, y), dst.at(x, y));
                ++x;
            }
            // The 64-bit sum keeps x + 4 from overflowing near the top of the int32 range.
            for (; std::int64_t(x) + 4 <= area.x1; x += 4) {
                // A row holds at most 4 pixels' worth of the source; copy them
                // out so that in-place use reads before it writes.
                std::uint8_t in[64];
                for (int k = 0; k < 4; ++k) std::memcpy(in + k * z, src.at(x + k, y), z);
                std::uint8_t out[64];
                modelQuad(t, build, p, in, out);
                for (int k = 0; k < 4; ++k) std::memcpy(dst.at(x + k, y), out + k * z, z);
            }
        }
        for (; x < area.x1; ++x) modelPixel(t, p, src.at(x, y), dst.at(x, y));
    }
}

bool buildAvailable(IsaLevel level) {
    // The portable build always runs; the others need their feature bit in cpuFeatures().
    return level == IsaLevel::Portable || (cpuFeatures() & isaLevelBit(level)) != 0;
}

void runBuild(PixelType t, IsaLevel build, const ImageView& dst, const ImageView& src, const Rect& area,
              const HsvccParams& p, Progress& progress) {
    if (build == IsaLevel::Portable) {
        hsvccPortableRows(t)(dst, src, area, p, progress);
        return;
    }
    const HsvccEntryBlock* block = hsvccEntries(build);
    // Entries are indexed by pixel type and take the three factors separately. A false return
    // means the entry refused the type, which is raised as logic_error so the test fails.
    if (!block->entries[static_cast<int>(t)](dst, src, area, progress, p.hueShift, p.saturationFactor,
                                             p.valueFactor))
        throw std::logic_error("entry refused a pixel type");
}

bool samePixel(PixelType t, const std::uint8_t* a, const std::uint8_t* b) {
    // Integer pixels compare byte for byte. Float samples compare through sameFloat, so any two
    // NaNs match but 0 and -0 do not.
    if (sampleTypeOf(t) != SampleType::F32) return std::memcmp(a, b, pixelSize(t)) == 0;
    for (int c = 0; c < 4; ++c) {
        float x, y;
        std::memcpy(&x, a + 4 * c, 4);
        std::memcpy(&y, b + 4 * c, 4);
        if (!sameFloat(x, y)) return false;
    }
    return true;
}

}  // namespace OV::Image::hsvtest
