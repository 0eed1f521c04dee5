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

// Process-wide override: cpuFeatures() answers hardwareCpuFeatures() & mask,
// so tests and users can force a lower build (never a higher one). The
// environment variable VEXEL_CPU_MASK (hex with 0x, or decimal) sets the
// start-up mask; a malformed value is reported on stderr and ignored.
// setCpuFeatureOverride returns the mask it replaces; clearCpuFeatureOverride
// goes back to the start-up mask, so a test that forces a build and clears it
// again keeps a restriction the process was started with.
CpuFeatures setCpuFeatureOverride(CpuFeatures mask);
void clearCpuFeatureOverride();
CpuFeatures cpuFeatureOverride();

// The processor's answers that the mask is built from: cpuid leaf 1 (ecx,
// edx), leaf 7 subleaf 0 (ebx) and XCR0 (only meaningful with OSXSAVE).
struct CpuidRegisters {
    bool hasLeaf1 = false;
    std::uint32_t ecx1 = 0, edx1 = 0;
    bool hasLeaf7 = false;
    std::uint32_t ebx7 = 0;
    std::uint64_t xcr0 = 0;
};
// Maps the registers onto the feature table; a processor that answers none
// of the leaves has no features.
CpuFeatures decodeCpuFeatures(const CpuidRegisters& regs);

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
