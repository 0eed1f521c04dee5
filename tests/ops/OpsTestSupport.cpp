/*
 * Supplies the test helpers that every operation is checked against: lane access for each pixel
 * type, random and page-guarded test images, a per-build model of how float results are stored,
 * dispatch to a build's entry points or to the checked calls, and a per-pixel model of each
 * operation. A test fills sources with fillRandom, runs modelArea into one image and runEntry or
 * runChecked into another, then compares the two with samePixel. modelArea calls modelPixel for
 * each area pixel. modelPixel computes in floats or wide integers and writes through
 * storeNormalised or storeRaw, which round with modelStore and write with setLaneInt.
 */
#include "tests/ops/OpsTestSupport.h"
#include "tests/support/TestImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace OV::Image::opstest {

// The table is indexed by the enum's integer value, so its order has to follow PixelType's.
std::string typeName(PixelType t) {
    static const char* const names[] = {"ARGB_U8", "ARGB_U15", "ARGB_U16", "ARGB_F32", "BGRA_U8", "BGRA_U15",
                                        "BGRA_U16", "BGRA_F32", "RGBA_U8", "RGBA_U15", "RGBA_U16", "RGBA_F32"};
    return names[static_cast<int>(t)];
}
// Any level other than SSE4_1, Portable included, prints as SSE2.
std::string buildName(IsaLevel b) { return b == IsaLevel::SSE4_1 ? "SSE4.1" : "SSE2"; }
bool buildAvailable(IsaLevel b) { return (cpuFeatures() & isaLevelBit(b)) != 0; }

// Gives the lane index of red, green, blue and alpha. ARGB, for example, puts alpha in lane 0 and
// red in lane 1; RGBA and any other order take the default.
Layout layoutOf(PixelType t) {
    switch (channelOrderOf(t)) {
    case ChannelOrder::ARGB: return {1, 2, 3, 0};
    case ChannelOrder::BGRA: return {2, 1, 0, 3};
    default: return {0, 1, 2, 3};
    }
}

// ---------------------------------------------------------------------------
ImageView TestImage::view() const {
    ImageView v = testsupport::TestImage::view();
    // Margins a caller might leave behind; the operations set their own.
    v.marginLeft = v.marginTop = 7;
    // Right and bottom get negative values and left and top get positive ones, so margins that are
    // read rather than set give visibly wrong results.
    v.marginRight = v.marginBottom = -7;
    return v;
}
// Sets all four lanes of every pixel in the bounds. Float lanes are drawn from [lo, hi). Integer
// lanes take raw random bits: 8 for U8, and 16 for both U15 and U16, so U15 lanes also get values
// above 32768.
void TestImage::fillRandom(std::mt19937& rng, bool specials, float lo, float hi) {
    const PixelType t = type();
    const SampleType s = sampleTypeOf(t);
    const Rect& b = bounds();
    std::uniform_real_distribution<float> f(lo, hi);
    const float specialValues[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 1.0f};
    // Quiet and signalling, either sign, with payloads: where an operation
    // passes a sample on, these show whether it kept the bits.
    const std::uint32_t nanBits[] = {0x7FC00000u, 0xFFC00000u, 0x7FA5A5A5u, 0xFF812345u, 0x7FD0BEEFu};
    for (std::int32_t y = b.y0; y < b.y1; ++y)
        for (std::int32_t x = b.x0; x < b.x1; ++x)
            for (int i = 0; i < 4; ++i) {
                if (s == SampleType::F32) {
                    float v = f(rng);
                    // About one float lane in 16 becomes a special. With specials off, the extra
                    // rng() draws are skipped by the short-circuit, so the random sequence depends
                    // on the flag.
                    if (specials && rng() % 16 == 0) v = specialValues[rng() % 6];
                    if (std::isnan(v)) {
                        // NaNs are written as raw bits from the table, so the chosen sign and
                        // payload reach memory instead of whatever a float store would produce.
                        setLaneInt(t, at(x, y), i, nanBits[rng() % 5]);
                        continue;
                    }
                    setLane(t, at(x, y), i, v);
                } else {
                    setLaneInt(t, at(x, y), i, s == SampleType::U8 ? rng() & 0xFF : rng() & 0xFFFF);
                }
            }
}

// ---------------------------------------------------------------------------
GuardedImage::GuardedImage(PixelType type, Rect bounds, bool atStart) : type_(type), bounds_(bounds) {
    // Maps the pixels between two PROT_NONE pages, so any access just before or just after the
    // buffer faults.
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t w = bounds.x1 > bounds.x0 ? std::size_t(bounds.x1 - bounds.x0) : 0;
    const std::size_t h = bounds.y1 > bounds.y0 ? std::size_t(bounds.y1 - bounds.y0) : 0;
    bytes_ = w * h * pixelSize(type);
    // The body is rounded up to whole pages. For example, with 4096-byte pages a 3x2 F32 image
    // needs 96 bytes, so the body is one page and 12288 bytes are mapped.
    const std::size_t body = (bytes_ + page - 1) / page * page;
    mapped_ = body + 2 * page;
    void* m = mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::runtime_error("mmap failed");
    map_ = static_cast<std::uint8_t*>(m);
    // An empty image has no body. Nothing is unprotected or filled, and its pixel pointer sits on
    // the trailing guard page.
    if (body) mprotect(map_ + page, body, PROT_READ | PROT_WRITE);
    // Without atStart the buffer ends flush against the trailing guard, at page + 4000 in the
    // 96-byte example. With atStart it begins right after the leading guard.
    pixels_ = atStart ? map_ + page : map_ + page + body - bytes_;
    // Every byte starts as 0x3C, so pixels an operation never writes keep a known pattern.
    if (bytes_) std::memset(pixels_, 0x3C, bytes_);
}
// Unmaps the guard pages together with the body.
GuardedImage::~GuardedImage() { munmap(map_, mapped_); }
ImageView GuardedImage::view() const {
    ImageView v;
    v.bounds = bounds_;
    v.pixels = pixels_;
    // Rows are tightly packed and top-down, with no padding, so the last pixel of the last row
    // touches the guard.
    v.rowBytes = std::int64_t(bounds_.x1 > bounds_.x0 ? bounds_.x1 - bounds_.x0 : 0) * std::int64_t(pixelSize(type_));
    return v;
}
std::uint8_t* GuardedImage::at(std::int32_t x, std::int32_t y) {
    return pixels_ + pixelOffset(view(), x, y, pixelSize(type_));
}

// ---------------------------------------------------------------------------
float lane(PixelType t, const std::uint8_t* px, int i) {
    // Floats as stored: a signalling NaN must not be quieted on the way.
    if (sampleTypeOf(t) != SampleType::F32) return float(testsupport::sampleValue(t, px, i));
    // Copies the bytes rather than converting, so a signalling NaN keeps its exact bits.
    float v;
    std::memcpy(&v, px + 4 * i, 4);
    return v;
}
// Integer types take v converted to an integer and then narrowed to the lane width by setLaneInt.
void setLane(PixelType t, std::uint8_t* px, int i, float v) {
    if (sampleTypeOf(t) == SampleType::F32) std::memcpy(px + 4 * i, &v, 4);
    else setLaneInt(t, px, i, std::uint32_t(v));
}
std::uint32_t laneBits(PixelType t, const std::uint8_t* px, int i) {
    switch (sampleTypeOf(t)) {
    case SampleType::U8: return px[i];
    case SampleType::F32: {
        std::uint32_t b;
        std::memcpy(&b, px + 4 * i, 4);
        return b;
    }
    // U15 and U16 share this branch: both are two-byte lanes at byte offset 2·i.
    default: {
        std::uint16_t v;
        std::memcpy(&v, px + 2 * i, 2);
        return v;
    }
    }
}
// Higher bits than the lane holds are dropped, not saturated.
void setLaneInt(PixelType t, std::uint8_t* px, int i, std::uint32_t v) {
    switch (sampleTypeOf(t)) {
    case SampleType::U8: px[i] = std::uint8_t(v); break;
    case SampleType::F32: std::memcpy(px + 4 * i, &v, 4); break;
    default: {
        const std::uint16_t w = std::uint16_t(v);
        std::memcpy(px + 2 * i, &w, 2);
    }
    }
}

// U15 is scaled by 1/32768, so its full value of 32768 maps to 1.0. F32 is left unscaled.
float normFactor(SampleType s) {
    return s == SampleType::U8 ? 1.0f / 255.0f : s == SampleType::U15 ? 1.0f / 32768.0f
         : s == SampleType::U16 ? 1.0f / 65535.0f : 1.0f;
}
float fullValue(SampleType s) { return sampleUnit(s); }

namespace {
// Round to nearest, ties to even, saturated to lo..hi; NaN gives nan.
std::int64_t roundSaturate(float s, std::int64_t lo, std::int64_t hi, std::int64_t nan) {
    if (std::isnan(s)) return nan;
    // Comparing in float before converting keeps huge values and infinities away from the integer
    // conversion. For example, 1e30 with hi 255 returns 255.
    if (s >= float(hi)) return hi;
    if (s <= float(lo)) return lo;
    // nearbyint in the default rounding mode breaks ties to even: 2.5 gives 2 and 3.5 gives 4.
    const std::int64_t r = std::int64_t(std::nearbyint(double(s)));
    return r < lo ? lo : r > hi ? hi : r;
}
}  // namespace

// F32 results are stored as their exact bits. U8 rounds and saturates to 0..255, with NaN stored
// as 0. U15 and U16 depend on the build, as set out below.
std::uint32_t modelStore(PixelType t, IsaLevel build, float s) {
    const SampleType st = sampleTypeOf(t);
    if (st == SampleType::F32) {
        std::uint32_t b;
        std::memcpy(&b, &s, 4);
        return b;
    }
    if (st == SampleType::U8) return std::uint32_t(roundSaturate(s, 0, 255, 0));
    const std::int64_t top = st == SampleType::U15 ? 32768 : 65535;
    // SSE4.1 rounds straight to 0..65535 and then caps U15 at 32768.
    if (build == IsaLevel::SSE4_1) {
        const std::int64_t v = roundSaturate(s, 0, 65535, 0);
        return std::uint32_t(v < top ? v : top);
    }
    // SSE2: the bias is subtracted in single precision before the rounding.
    const float d = s - 32768.0f;
    std::int64_t v = roundSaturate(d, -32768, 32767, -32768);
    // A positive v means the input was above 32768, so U15 tops out at 32768 here too.
    if (st == SampleType::U15 && v > 0) v = 0;
    return std::uint32_t(v + 32768);
}

// Each call is recorded before the check. Cancelled is thrown on the throwAt_-th call, counting
// from 1, and a negative throwAt_ never throws.
void RecordingProgress::update(std::int64_t done, std::int64_t total) {
    calls.emplace_back(done, total);
    if (throwAt_ >= 0 && int(calls.size()) == throwAt_) throw Cancelled{};
}

// ---------------------------------------------------------------------------
std::string opName(Op op) {
    // The table is indexed by the enum's integer value, in Op's order.
    static const char* const names[] = {"SolidFill", "LinearGradient", "RadialGradient", "GradientMap",
                                        "EdgeMagnitude", "EdgeMagnitudeInverse", "AbsDifference", "Median3x3",
                                        "MedianSharpen", "MedianDifferenceBlend", "ClampedRatioGain"};
    return names[static_cast<int>(op)];
}
int sourceCount(Op op) {
    switch (op) {
    case Op::SolidFill: case Op::LinearGradient: case Op::RadialGradient: return 0;
    case Op::GradientMap: case Op::Median3x3: case Op::MedianSharpen: return 1;
    case Op::ClampedRatioGain: return 3;
    // Two sources: EdgeMagnitude, EdgeMagnitudeInverse, AbsDifference and MedianDifferenceBlend.
    default: return 2;
    }
}
bool isMedian(Op op) { return op == Op::Median3x3 || op == Op::MedianSharpen || op == Op::MedianDifferenceBlend; }
// SolidFill has only an SSE2 entry; every other operation is run at each build.
bool hasBuild(Op op, IsaLevel b) { return op != Op::SolidFill || b == IsaLevel::SSE2; }

// Calls one build's entry directly, without any build selection. v is the pixel type's integer
// value and indexes each block's entries table. Operations without sources never read s.
bool runEntry(Op op, IsaLevel build, int v, const ImageView& dst, const ImageView* s, const Rect& area,
              Progress& progress, const OpParams& p) {
    const OpsEntryBlocks& k = *ops::entryBlocks(build);
    switch (op) {
    case Op::SolidFill: return k.solidFill->entries[v](dst, area, progress, p.rgb);
    case Op::LinearGradient: return k.linearGradient->entries[v](dst, area, progress, p.stops, p.rgb, p.points);
    case Op::RadialGradient:
        return k.radialGradient->entries[v](dst, area, progress, p.centre, p.rgb, p.r1, p.r2, p.aspect);
    case Op::GradientMap: return k.gradientMap->entries[v](dst, s[0], area, progress, p.thresholds, p.rgb);
    case Op::EdgeMagnitude: return k.edgeMagnitude->entries[v](dst, s[0], s[1], area, progress, p.value);
    case Op::EdgeMagnitudeInverse:
        return k.edgeMagnitudeInverse->entries[v](dst, s[0], s[1], area, progress, p.value);
    case Op::AbsDifference: return k.absDifference->entries[v](dst, s[0], s[1], area, progress);
    case Op::Median3x3: return k.median3x3->entries[v](dst, s[0], area, progress);
    case Op::MedianSharpen: return k.medianSharpen->entries[v](dst, s[0], area, progress, p.value);
    case Op::MedianDifferenceBlend:
        return k.medianDifferenceBlend->entries[v](dst, s[0], s[1], area, progress, p.value);
    case Op::ClampedRatioGain: return k.clampedRatioGain->entries[v](dst, s[0], s[1], s[2], area, progress, p.value);
    }
    return false;
}

// Goes through the public ops calls, which take the PixelType and pick the build themselves.
bool runChecked(Op op, PixelType t, const ImageView& dst, const ImageView* s, const Rect& area, Progress& progress,
                const OpParams& p) {
    switch (op) {
    case Op::SolidFill: return ops::solidFill(t, dst, area, progress, p.rgb);
    case Op::LinearGradient: return ops::linearGradient(t, dst, area, progress, p.stops, p.rgb, p.points);
    case Op::RadialGradient:
        return ops::radialGradient(t, dst, area, progress, p.centre, p.rgb, p.r1, p.r2, p.aspect);
    case Op::GradientMap: return ops::gradientMap(t, dst, s[0], area, progress, p.thresholds, p.rgb);
    case Op::EdgeMagnitude: return ops::edgeMagnitude(t, dst, s[0], s[1], area, progress, p.value);
    case Op::EdgeMagnitudeInverse: return ops::edgeMagnitudeInverse(t, dst, s[0], s[1], area, progress, p.value);
    case Op::AbsDifference: return ops::absDifference(t, dst, s[0], s[1], area, progress);
    case Op::Median3x3: return ops::median3x3(t, dst, s[0], area, progress);
    case Op::MedianSharpen: return ops::medianSharpen(t, dst, s[0], area, progress, p.value);
    case Op::MedianDifferenceBlend: return ops::medianDifferenceBlend(t, dst, s[0], s[1], area, progress, p.value);
    case Op::ClampedRatioGain: return ops::clampedRatioGain(t, dst, s[0], s[1], s[2], area, progress, p.value);
    }
    return false;
}

// ---------------------------------------------------------------------------
// The models.

std::int32_t modelFixedAmount(float amount) {
    // Converts the amount to 8.8 fixed point, truncated toward zero and saturated to the int16
    // range. For example, 3.7 gives 947.2 and so 947, −0.3 gives −76, and 200 gives 51200, which
    // saturates to 32767.
    const float p = amount * 256.0f;
    // A NaN amount yields 0, so the integer sharpen and blend paths then leave the base value
    // unchanged.
    if (std::isnan(p)) return 0;
    const double tr = std::trunc(double(p));
    return std::int32_t(tr > 32767.0 ? 32767.0 : tr < -32768.0 ? -32768.0 : tr);
}

namespace {

// Four lanes in storage order, as placed by layoutOf.
struct Colour {
    float v[4];
};
// Alpha is always 1.0, whatever rgb holds.
Colour colourVector(PixelType t, const float* rgb) {
    const Layout l = layoutOf(t);
    Colour c;
    c.v[l.r] = rgb[0];
    c.v[l.g] = rgb[1];
    c.v[l.b] = rgb[2];
    c.v[l.a] = 1.0f;
    return c;
}
// s·(hi − lo) + lo per lane.
Colour blend(float s, const Colour& lo, const Colour& hi) {
    Colour c;
    for (int i = 0; i < 4; ++i) c.v[i] = s * (hi.v[i] - lo.v[i]) + lo.v[i];
    return c;
}
// Integer types are scaled from 0..1 up to their full value before rounding; F32 is stored as
// computed.
void storeNormalised(PixelType t, IsaLevel b, const Colour& c, std::uint8_t* out) {
    const SampleType st = sampleTypeOf(t);
    for (int i = 0; i < 4; ++i)
        setLaneInt(t, out, i, modelStore(t, b, st == SampleType::F32 ? c.v[i] : c.v[i] * fullValue(st)));
}
// For values already in sample units.
void storeRaw(PixelType t, IsaLevel b, const float (&v)[4], std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) setLaneInt(t, out, i, modelStore(t, b, v[i]));
}

// Working in int64 keeps x − 1 and x + 1 from overflowing at the int32 limits.
std::int64_t clampCoord(std::int64_t v, std::int64_t lo, std::int64_t hiExcl) {
    v = v < lo ? lo : v;
    return v > hiExcl - 1 ? hiExcl - 1 : v;
}
// The 3x3 footprint of (x, y), each tap clamped into the image.
void footprint(const TestImage& img, std::int32_t x, std::int32_t y, const std::uint8_t* (&t)[9]) {
    const Rect& b = img.bounds();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[3 * r + c] = img.at(std::int32_t(clampCoord(std::int64_t(x) + c - 1, b.x0, b.x1)),
                                  std::int32_t(clampCoord(std::int64_t(y) + r - 1, b.y0, b.y1)));
}

std::int64_t sat(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Floor division by 256, which rounds toward minus infinity. For example, −7600 gives −30, not
// −29.
std::int64_t floorShift8(std::int64_t p) { return std::int64_t(std::floor(double(p) / 256.0)); }
std::int64_t topOf(SampleType s) { return s == SampleType::U8 ? 255 : s == SampleType::U15 ? 32768 : 65535; }

}  // namespace

void modelPixel(Op op, IsaLevel b, PixelType t, const std::vector<const TestImage*>& src, const OpParams& p,
                std::int32_t x, std::int32_t y, std::uint8_t* out) {
    const SampleType st = sampleTypeOf(t);
    const Layout lay = layoutOf(t);
    const float F = fullValue(st);
    switch (op) {
    case Op::SolidFill:
        // Always modelled with the SSE2 store, the only build SolidFill has.
        storeNormalised(t, IsaLevel::SSE2, colourVector(t, p.rgb), out);
        return;
    case Op::LinearGradient: {
        Colour c[4];
        for (int k = 0; k < 4; ++k) c[k] = colourVector(t, p.rgb + 3 * k);
        const float ex = p.points[2] - p.points[0], ey = p.points[3] - p.points[1];
        const float L = ey * ey + ex * ex;
        const float g = L > 0.0f ? 1.0f / std::sqrt(L) : 1.0f;
        // Scaling by 1/length twice gives e/|e|². tt is then the projection's fraction of the
        // segment: for points (0,0) to (4,0), dx is 0.25 and x = 2 gives tt = 0.5.
        const float dx = (ex * g) * g, dy = (ey * g) * g;
        const float tt = (float(y) - p.points[1]) * dy + (float(x) - p.points[0]) * dx;
        const float t1 = p.stops[0], t2 = p.stops[1];
        Colour r;
        // With stops 0 and 0 every tt in (0, 1) falls to the last band. With out-of-order stops
        // 0.8 and 0.3, tt below 0.8 takes the first band and the rest take the last, so the middle
        // band is never used.
        if (tt <= 0.0f) r = c[0];
        else if (tt >= 1.0f) r = c[3];
        else if (tt < t1) r = blend(tt / t1, c[0], c[1]);
        else if (tt < t2) r = blend((tt - t1) / (t2 - t1), c[1], c[2]);
        else r = blend((tt - t2) / (1.0f - t2), c[2], c[3]);
        storeNormalised(t, b, r, out);
        return;
    }
    case Op::RadialGradient: {
        Colour c[3];
        for (int k = 0; k < 3; ++k) c[k] = colourVector(t, p.rgb + 3 * k);
        // The horizontal distance is scaled by aspect before the radius is taken.
        const float u = (float(x) - p.centre[0]) * p.aspect, v = float(y) - p.centre[1];
        const float r = std::sqrt(v * v + u * u);
        Colour o;
        // A NaN aspect makes r NaN, which fails every test and gives c[2]. With r1 = −1, the first
        // band is skipped and r < 1.5 blends over r2.
        if (r <= 0.0f) o = c[0];
        else if (r <= p.r1) o = blend(r / p.r1, c[0], c[1]);
        else if (r < p.r1 + p.r2) o = blend((r - p.r1) / p.r2, c[1], c[2]);
        else o = c[2];
        storeNormalised(t, b, o, out);
        return;
    }
    case Op::GradientMap: {
        const std::uint8_t* px = src[0]->at(x, y);
        float s[4], w[4], q[4];
        // Samples are normalised to 0..1; U15 is divided by 32768.
        for (int i = 0; i < 4; ++i) s[i] = st == SampleType::F32 ? lane(t, px, i) : lane(t, px, i) * normFactor(st);
        w[lay.r] = 0.3f;
        w[lay.g] = 0.59f;
        w[lay.b] = 0.11f;
        w[lay.a] = 0.0f;
        for (int i = 0; i < 4; ++i) q[i] = w[i] * s[i];
        // The summation order differs per build. Float sums in different orders can differ in the
        // last bit, which the bit-for-bit comparison would catch.
        const float L = b == IsaLevel::SSE4_1 ? (q[0] + q[1]) + (q[2] + q[3]) : (q[1] + q[3]) + (q[0] + q[2]);
        Colour c[4];
        for (int k = 0; k < 4; ++k) c[k] = colourVector(t, p.rgb + 3 * k);
        const float* th = p.thresholds;
        Colour o;
        const auto mix = [](float f, const Colour& lo, const Colour& hi) {
            Colour r;
            for (int i = 0; i < 4; ++i) r.v[i] = lo.v[i] + f * (hi.v[i] - lo.v[i]);
            return r;
        };
        // With thresholds 0.5, 0.2, 0.2 and 0.4, an L of at most 0.5 gives c[0] and anything above
        // gives c[3], so no band interpolates. A NaN L falls through to the last mix and gives NaN
        // colours.
        if (th[0] >= L) o = c[0];
        else if (L >= th[3]) o = c[3];
        else if (th[1] > L) o = mix((L - th[0]) / (th[1] - th[0]), c[0], c[1]);
        else if (th[2] > L) o = mix((L - th[1]) / (th[2] - th[1]), c[1], c[2]);
        else o = mix((L - th[2]) / (th[3] - th[2]), c[2], c[3]);
        // Alpha is copied from the normalised source and scaled back up by the store.
        o.v[lay.a] = s[lay.a];
        storeNormalised(t, b, o, out);
        return;
    }
    case Op::EdgeMagnitude:
    case Op::EdgeMagnitudeInverse: {
        // Integer types compare against the threshold in sample units. For U8, a value of 0.7
        // means 178.5.
        const float th = st == SampleType::F32 ? p.value : p.value * F;
        float v[4];
        for (int i = 0; i < 4; ++i) {
            float a = lane(t, src[0]->at(x, y), i), c = lane(t, src[1]->at(x, y), i);
            // These tests also map NaN inputs to 0.
            a = a > 0.0f ? a : 0.0f;
            c = c > 0.0f ? c : 0.0f;
            const float m = std::sqrt(a * a + c * c);
            // A NaN threshold fails the comparison, so EdgeMagnitude gives 0 and the inverse gives
            // the full value.
            const float k = th <= m ? m : 0.0f;
            // F − k is negative when m exceeds the full value, and integer stores then saturate it
            // to 0.
            v[i] = op == Op::EdgeMagnitude ? k : F - k;
        }
        // Alpha is always stored at full value.
        v[lay.a] = F;
        storeRaw(t, b, v, out);
        return;
    }
    case Op::AbsDifference: {
        for (int i = 0; i < 4; ++i) {
            if (st == SampleType::F32) {
                setLane(t, out, i, std::fabs(lane(t, src[0]->at(x, y), i) - lane(t, src[1]->at(x, y), i)));
            } else {
                // Raw integers in int64, so the difference is exact and never wraps.
                const std::int64_t a = laneBits(t, src[0]->at(x, y), i), c = laneBits(t, src[1]->at(x, y), i);
                setLaneInt(t, out, i, std::uint32_t(a > c ? a - c : c - a));
            }
        }
        return;
    }
    case Op::Median3x3:
    case Op::MedianSharpen: {
        const std::uint8_t* tp[9];
        footprint(*src[0], x, y, tp);
        // Only the sharpen path uses k; floats use p.value directly.
        const std::int32_t k = modelFixedAmount(p.value);
        for (int i = 0; i < 4; ++i) {
            if (st == SampleType::F32) {
                float v[9];
                for (int j = 0; j < 9; ++j) v[j] = lane(t, tp[j], i);
                const float m = modelMedian9(v);
                if (op == Op::Median3x3) setLane(t, out, i, m);
                else setLane(t, out, i, (v[4] - m) * p.value + v[4]);
            } else {
                std::int64_t v[9];
                for (int j = 0; j < 9; ++j) v[j] = laneBits(t, tp[j], i);
                const std::int64_t m = modelMedian9(v);
                if (op == Op::Median3x3) {
                    setLaneInt(t, out, i, std::uint32_t(m));
                } else {
                    // For example, U8 with centre 200, median 100 and value 3.7 (k = 947): 100·947
                    // = 94700, floored to 369, and 200 + 369 saturates to 255. With value −0.3 (k
                    // = −76), the result is 200 − 30 = 170.
                    const std::int64_t d = sat(v[4] - m, -32768, 32767);
                    const std::int64_t pp = sat(floorShift8(d * k), -32768, 32767);
                    setLaneInt(t, out, i, std::uint32_t(sat(v[4] + pp, 0, topOf(st))));
                }
            }
        }
        return;
    }
    case Op::MedianDifferenceBlend: {
        const std::uint8_t *ta[9], *tb[9];
        footprint(*src[0], x, y, ta);
        footprint(*src[1], x, y, tb);
        const std::int32_t k = modelFixedAmount(p.value);
        for (int i = 0; i < 4; ++i) {
            if (st == SampleType::F32) {
                float d[9];
                for (int j = 0; j < 9; ++j) d[j] = lane(t, ta[j], i) - lane(t, tb[j], i);
                const float m = modelMedian9(d);
                setLane(t, out, i, (d[4] - m) * p.value + lane(t, tb[4], i));
            } else {
                std::int64_t d[9];
                // The median is taken over the per-tap differences A − B, and the scaled centre
                // deviation is added to B's centre sample.
                for (int j = 0; j < 9; ++j) d[j] = std::int64_t(laneBits(t, ta[j], i)) - laneBits(t, tb[j], i);
                const std::int64_t m = modelMedian9(d);
                const std::int64_t e = sat(d[4] - m, -32768, 32767);
                const std::int64_t pp = floorShift8(e * k);
                setLaneInt(t, out, i, std::uint32_t(sat(std::int64_t(laneBits(t, tb[4], i)) + pp, 0, topOf(st))));
            }
        }
        return;
    }
    case Op::ClampedRatioGain: {
        float v[4];
        for (int i = 0; i < 4; ++i) {
            const float a = lane(t, src[0]->at(x, y), i), bb = lane(t, src[1]->at(x, y), i),
                        c = lane(t, src[2]->at(x, y), i);
            // B is floored at 0.001. With min(B, C) over that floor, the ratio is at most 1 for
            // positive C. For example, with B 0.0005 and C 0.002, f and m are both 0.001, so the
            // ratio is 1. A NaN B also falls to 0.001.
            const float f = bb > 0.001f ? bb : 0.001f;
            const float m = f < c ? f : c;
            float r = m / f;
            r = r * p.value;
            // The gain is ratio·value + (1 − value). Value 1 applies the ratio itself, and value
            // −2.5 gives 3.5 − 2.5·ratio. Alpha is treated like the other lanes.
            r = r + (1.0f - p.value);
            v[i] = r * a;
        }
        storeRaw(t, b, v, out);
        return;
    }
    }
}

// Writes only pixels inside the area and leaves the rest of dst as it was.
void modelArea(Op op, IsaLevel build, TestImage& dst, const std::vector<const TestImage*>& src, const Rect& area,
               const OpParams& p) {
    for (std::int32_t y = area.y0; y < area.y1; ++y)
        for (std::int32_t x = area.x0; x < area.x1; ++x) modelPixel(op, build, dst.type(), src, p, x, y, dst.at(x, y));
}

// Integer lanes must always match exactly. For F32, only operations that hand a NaN on untouched
// must keep its bits: Median3x3 selects a tap, SolidFill stores the parameter, and GradientMap's
// alpha is copied through.
bool bitsFixed(Op op, PixelType t, int i) {
    if (sampleTypeOf(t) != SampleType::F32) return true;
    return op == Op::Median3x3 || op == Op::SolidFill || (op == Op::GradientMap && i == layoutOf(t).a);
}

bool samePixel(Op op, PixelType t, const std::uint8_t* a, const std::uint8_t* b) {
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t x = laneBits(t, a, i), y = laneBits(t, b, i);
        if (x == y) continue;
        // Elsewhere any two NaNs count as equal, whatever their sign or payload.
        if (!bitsFixed(op, t, i) && std::isnan(lane(t, a, i)) && std::isnan(lane(t, b, i))) continue;
        return false;
    }
    return true;
}

std::string pixelText(PixelType t, const std::uint8_t* px) {
    std::ostringstream s;
    s << "(";
    for (int i = 0; i < 4; ++i) {
        if (i) s << ", ";
        // NaNs are printed with their bits, so payload differences show in failure messages;
        // std::dec restores decimal for later lanes.
        if (sampleTypeOf(t) != SampleType::F32) s << laneBits(t, px, i);
        else if (std::isnan(lane(t, px, i))) s << "NaN 0x" << std::hex << laneBits(t, px, i) << std::dec;
        else s << lane(t, px, i);
    }
    s << ")";
    return s.str();
}

}  // namespace OV::Image::opstest
