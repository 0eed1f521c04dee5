#pragma once
// The processor's feature mask and the choice of instruction-set build.
#include <cstdint>

namespace OV::Image {

using CpuFeatures = std::uint32_t;

inline constexpr CpuFeatures kCpuSSE2 = 0x40;
inline constexpr CpuFeatures kCpuSSSE3 = 0x100;
inline constexpr CpuFeatures kCpuSSE4_1 = 0x400;

// Asks the processor anew on every call; honours the override mask below.
CpuFeatures cpuFeatures();
// The mask the processor itself reports (cpuid/xgetbv), ignoring any override.
CpuFeatures hardwareCpuFeatures();
// Name of the highest set bit, which is cleared; null when the mask is 0.
const char* cpuFeatureName(CpuFeatures& mask);
CpuFeatures maskCpuFeatures(CpuFeatures mask);

// Process-wide override: while set, cpuFeatures() answers
// hardwareCpuFeatures() & mask, so tests and users can force a lower build.
// The environment variable VEXEL_CPU_MASK (hex or decimal) sets it at start-up.
void setCpuFeatureOverride(CpuFeatures mask);
void clearCpuFeatureOverride();

enum class IsaLevel : int { Portable = 0, SSE2 = 1, SSSE3 = 2, SSE4_1 = 3 };

const char* isaLevelName(IsaLevel level);
constexpr CpuFeatures isaLevelBit(IsaLevel level) {
    return level == IsaLevel::SSE4_1 ? kCpuSSE4_1 : level == IsaLevel::SSSE3 ? kCpuSSSE3
         : level == IsaLevel::SSE2   ? kCpuSSE2   : 0;
}
// The highest level not above `highest` whose bit the mask has (Portable last).
constexpr IsaLevel selectIsaLevel(CpuFeatures mask, IsaLevel highest = IsaLevel::SSE4_1) {
    for (int l = static_cast<int>(highest); l > 0; --l)
        if (mask & isaLevelBit(static_cast<IsaLevel>(l))) return static_cast<IsaLevel>(l);
    return IsaLevel::Portable;
}

}  // namespace OV::Image
