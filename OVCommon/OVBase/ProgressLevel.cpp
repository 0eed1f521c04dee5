#include "OVCommon/OVBase/ProgressLevel.h"

#include "image/Exception.h"

namespace OV::Host::FxPlug {

void inc(ProgressLevel& level, std::uint64_t k) {
    // Checked before the add so that a failed check leaves the level intact.
    if (k > level._d || level._n > level._d - k) throw OV::Exception("inc", "_n <= _d");
    level._n += k;
}

void foldProgressLevel(const ProgressLevel& level, std::uint64_t& n, std::uint64_t& d) {
    if (d == 0) {
        n = 0;
        d = 1;
    }
    if (level._d < 2) return;
    if (level._n < level._d) {
        // Unsigned on purpose: the products stay far below 2^64 for any
        // image size, and the division comes last as the fold requires.
        n = level._n * 1000 + level.units * n * 1000 / d;
        d = level._d * 1000;
    } else {
        n = d = level._d * 1000;
    }
}

float progressFraction(const ProgressLevels& levels, std::uint64_t done, std::uint64_t total) {
    std::uint64_t n = done, d = total;
    for (const ProgressLevel& level : levels) foldProgressLevel(level, n, d);
    if (d == 0) return 0.0f;
    return static_cast<float>(n) / static_cast<float>(d);
}

}  // namespace OV::Host::FxPlug
