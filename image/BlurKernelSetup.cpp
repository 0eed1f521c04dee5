/*
 * Maps a channel type to the device query that decides tap pairing, and builds the argument list
 * from which a device blur kernel evaluates one pass's normalised sampled Gaussian.
 */
#include "image/BlurKernelSetup.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace OV::Image {

std::int32_t blurDeviceFormatCode(std::int32_t channelType) {
    switch (channelType) {
    case 0: return 1011;
    case 2: return 1012;
    case 4: return 1013;
    default: return 1014;
    }
}

std::vector<KernelArgument> blurKernelArguments(float sigma, int order, bool pairedTaps) {
    const float s = sigma > 0.001f ? sigma : 0.001f;  // NaN takes the floor too
    // Order 2 reaches further: for sigma 2, order 0 reaches 6 and order 2 reaches 7.
    const float reach = order == 2 ? 3.5f * s : 3.0f * s;
    const float ceiling = std::ceil(reach);
    // Checked like every radius: a support that no int holds is refused.
    if (!(ceiling >= 0.0f && ceiling < 2147483648.0f))
        throw std::invalid_argument("blurKernelArguments: blur radius too large");
    const auto support = static_cast<std::int32_t>(ceiling);

    // b is the centre weight before normalisation; g drives the recurrence that builds each side
    // tap from the one before it.
    const float b = 1.0f / (2.5066283f * s);
    const float g = std::exp(-0.5f / (s * s));
    const float g2 = g * g;
    const float g3 = g * g2;
    const auto factor = [&](std::int32_t i) {
        if (order == 1) return float(i);
        if (order == 2) {
            const float u = float(i) / s;
            return std::fabs(u * u - 1.0f);
        }
        return 1.0f;
    };
    // The centre tap's contribution; the loop below adds each side tap twice, once for each side.
    float sum = b * (order == 1 ? 0.0f : order == 2 ? 3.0f : 1.0f);
    // Taps i = 1, 2, ...: w(1) = b g, w(i + 1) = w(i) q(i), q(1) = g^3, q(i + 1) = g^2 q(i).
    float w = b * g, q = g3;
    // Paired taps sum up to the even number at or below support (support 7 gives 6, 6 gives 6);
    // unpaired taps sum to support - 1.
    const std::int32_t last = pairedTaps ? (support % 2 == 0 ? support : support - 1) : support - 1;
    for (std::int32_t i = 1; i <= last; ++i) {
        sum += 2.0f * w * factor(i);
        w *= q;
        q *= g2;
    }
    // A sum that is not above zero is passed through as it is, not inverted.
    const float norm = sum > 0.0f ? 1.0f / sum : sum;

    std::vector<KernelArgument> list;
    if (order == 2) list.push_back(KernelArgument{"radius", 1, {s, 0.0f, 0.0f, 0.0f}});
    KernelArgument count{"support", 5, {0.0f, 0.0f, 0.0f, 0.0f}};
    // The integer's bits go into the first float slot unchanged.
    std::memcpy(&count.values[0], &support, sizeof support);
    list.push_back(count);
    list.push_back(KernelArgument{"ksetup", 4, {b * g * norm, g3, g2, b * norm}});
    // A default entry ends the list.
    list.push_back(KernelArgument{});
    return list;
}

}  // namespace OV::Image
