/*
 * Supplies the LCh operation tests with names for operations and pixel types, channel positions,
 * sample writes and a dispatcher into a build's entry tables. runOp turns a pixel type into its
 * entry index, and runOpEntry picks the operation's block from the build's entry blocks and calls
 * that entry. setSample places each sample by its width. RecordingProgress logs every report and
 * can throw Cancelled to interrupt a run.
 */
#include "tests/lch/LChTestSupport.h"

#include <algorithm>

namespace OV::Image::lchtest {

const char* opName(Op op) {
    // Looked up by the Op's integer value, so the order must match the enum declaration.
    static const char* const names[] = {"RangeMix",          "RangeMask",      "RangeMatte",
                                        "RangeMixInverse",   "RangeMaskInverse", "RangeMatteInverse",
                                        "RangeLChAdjust",    "RangeLChAdjustInverse", "LChAdjust"};
    return names[static_cast<int>(op)];
}

const char* typeName(PixelType t) {
    // Looked up by the PixelType's integer value, so the order matches kAllTypes: ARGB, BGRA,
    // RGBA, each as U8, U15, U16, F32.
    static const char* const names[] = {"ARGB_U8", "ARGB_U15", "ARGB_U16", "ARGB_F32", "BGRA_U8", "BGRA_U15",
                                        "BGRA_U16", "BGRA_F32", "RGBA_U8", "RGBA_U15", "RGBA_U16", "RGBA_F32"};
    return names[static_cast<int>(t)];
}

Layout layoutOf(PixelType t) {
    switch (channelOrderOf(t)) {
    // ARGB stores alpha first, so red is sample 1 and alpha sample 0; BGRA reverses the colours,
    // putting red at 2.
    case ChannelOrder::ARGB: return {1, 2, 3, 0};
    case ChannelOrder::BGRA: return {2, 1, 0, 3};
    default: return {0, 1, 2, 3};
    }
}

void TestImage::setPixel(std::int32_t x, std::int32_t y, const double (&samples)[4]) {
    for (int c = 0; c < 4; ++c) setSample(type(), at(x, y), c, samples[c]);
}

void setSample(PixelType t, std::uint8_t* px, int c, double v) {
    switch (sampleTypeOf(t)) {
    // An 8-bit sample c is byte c, rounded then clamped: 300.4 becomes 255 and -2 becomes 0.
    case SampleType::U8: px[c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); break;
    case SampleType::F32: {
        const float f = static_cast<float>(v);
        // A float sample c starts at byte 4c; memcpy avoids an unaligned float store.
        std::memcpy(px + 4 * c, &f, 4);
        break;
    }
    // U15 and U16 both land here as two-byte samples at byte 2c, clamped to 0..65535 with no
    // narrowing to 15 bits.
    default: {
        const std::uint16_t s = static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
        std::memcpy(px + 2 * c, &s, 2);
    }
    }
}

bool buildAvailable(IsaLevel level) { return (cpuFeatures() & isaLevelBit(level)) != 0; }

bool runOpEntry(Op op, int entry, IsaLevel build, const ImageView& dst, const ImageView& first,
                const ImageView& second, const Rect& area, Progress& progress, const LChRange& range,
                const AdjustArgs& a) {
    const LChEntryBlocks* b = lchEntryBlocks(build);
    switch (op) {
    case Op::Mix: return b->rangeMix->entries[entry](dst, first, second, area, progress, range);
    case Op::Mask: return b->rangeMask->entries[entry](dst, first, second, area, progress, range);
    case Op::Matte: return b->rangeMatte->entries[entry](dst, first, second, area, progress, range);
    case Op::MixInverse: return b->rangeMixInverse->entries[entry](dst, first, second, area, progress, range);
    case Op::MaskInverse: return b->rangeMaskInverse->entries[entry](dst, first, second, area, progress, range);
    case Op::MatteInverse: return b->rangeMatteInverse->entries[entry](dst, first, second, area, progress, range);
    case Op::Adjust:
        return b->rangeLChAdjust->entries[entry](dst, first, second, area, progress, range, a.hueShift,
                                                 a.chromaFactor, a.lightnessFactor);
    case Op::AdjustInverse:
        return b->rangeLChAdjustInverse->entries[entry](dst, first, second, area, progress, range, a.hueShift,
                                                        a.chromaFactor, a.lightnessFactor);
    // Only LChAdjust reaches this case; it takes one source and no range.
    default:
        return b->lchAdjust->entries[entry](dst, first, area, progress, a.hueShift, a.chromaFactor,
                                            a.lightnessFactor);
    }
}

bool runOp(Op op, PixelType t, IsaLevel build, const ImageView& dst, const ImageView& first,
           const ImageView& second, const Rect& area, Progress& progress, const LChRange& range,
           const AdjustArgs& adjust) {
    return runOpEntry(op, static_cast<int>(t), build, dst, first, second, area, progress, range, adjust);
}

LChRange everything() {
    return LChRange{{-10.0f, -10.0f, -10.0f}, {10.0f, 10.0f, 10.0f}, {1.0f, 1.0f, 1.0f}};
}

void RecordingProgress::update(std::int64_t done, std::int64_t total) {
    reports.emplace_back(done, total);
    // The report is recorded before the throw, so throwAt 0 throws on the first report and leaves
    // one entry; a negative value never throws.
    if (throwAt_ >= 0 && int(reports.size()) == throwAt_ + 1) throw Cancelled{};
}

}  // namespace OV::Image::lchtest
