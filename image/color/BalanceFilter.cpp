// The levels map and its fold rules.
#include "image/color/BalanceFilter.h"

#include <cmath>

namespace OV::Image {

ScaleOffset levelsScaleOffset(float inLow, float inHigh, float outLow, float outHigh) {
    float scale = inLow == inHigh ? 1e38f : (outHigh - outLow) / (inHigh - inLow);
    if (255.0f < scale) scale = 255.0f;
    return ScaleOffset{scale, outLow - inLow * scale};
}

FoldedLevels foldBalanceLevels(ScaleOffset a, ScaleOffset t, float inLow, float inHigh) {
    return FoldedLevels{(a.scale * inLow + a.offset) * t.scale + t.offset,
                        (a.scale * inHigh + a.offset) * t.scale + t.offset};
}

bool balanceFoldIsExact(ScaleOffset a, ScaleOffset t, float inLow, float inHigh, bool clamp, float gamma) {
    // A gamma node raises the sample before its line; the taken line would
    // end up after the power.
    if (!(gamma == 1.0f)) return false;
    if (!std::isfinite(a.scale) || !std::isfinite(a.offset) || !std::isfinite(t.scale) || !std::isfinite(t.offset))
        return false;
    // The taken node sets negative results to 0; after the fold T sees them
    // as they are, so T must map every negative value as it maps 0.
    const bool takenNeverNegative = a.scale == 0.0f && a.offset >= 0.0f;
    const bool flatBelowZero = t.scale == 0.0f || (t.scale > 0.0f && t.offset <= 0.0f);
    if (!takenNeverNegative && !flatBelowZero) return false;
    // Integer samples also stop at 1: in-range samples must stay at or below
    // 1 in the taken node, or T must map everything above 1 as it maps 1.
    const bool takenWithinOne = a.offset <= 1.0f && a.scale + a.offset <= 1.0f;
    const bool flatAboveOne = t.scale == 0.0f || (clamp && t.scale > 0.0f && t.scale + t.offset >= 1.0f);
    if (!takenWithinOne && !flatAboveOne) return false;
    // T renders the scale its levels give, capped at 255, and equal input
    // levels always give 255: the joint scale must survive both.
    if (!(a.scale * t.scale <= 255.0f)) return false;
    if (inLow == inHigh && !(a.scale == 1.0f)) return false;
    const FoldedLevels folded = foldBalanceLevels(a, t, inLow, inHigh);
    return std::isfinite(folded.outLow) && std::isfinite(folded.outHigh);
}

}  // namespace OV::Image
