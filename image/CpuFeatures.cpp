/*
 * Builds the feature mask from cpuid leaves 1 and 7 and XCR0, then ANDs it with a process-wide
 * atomic override seeded once from VEXEL_CPU_MASK. hardwareCpuFeatures gathers the registers and
 * decodeCpuFeatures maps them onto the bit positions of kFeatureNames. cpuFeatures repeats the
 * query on every call and applies the override, so the override can only remove features.
 */
#include "image/CpuFeatures.h"

#include <cpuid.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace OV::Image {

namespace {

constexpr const char* kFeatureNames[22] = {
    "MMX", "Enhanced MMX", "CMOV", "3DNow!", "Enhanced 3DNow!", "SSE", "SSE2", "SSE3",
    "SSSE3", "SSE4a", "SSE4_1", "SSE4_2", "POPCNT", "LZCNT", "AES", "FMA",
    "FMA4", "F16C", "CLMUL", "XOP", "AVX", "AVX2"};
// The low 22 bits, 0x3FFFFF, one per name in kFeatureNames.
constexpr CpuFeatures kTableBits = (CpuFeatures(1) << 22) - 1;

// All ones means "no override".
constexpr CpuFeatures kNoOverride = 0xFFFFFFFFu;

CpuFeatures overrideFromEnvironment() {
    const char* s = std::getenv("VEXEL_CPU_MASK");
    if (!s || !*s) return kNoOverride;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s, &end, 0);
    // strtoull skips leading spaces and accepts a sign, so the first character must be a digit.
    // For example, " 5" and "-1" are refused, "12abc" fails at the end check, and base 0 reads
    // "010" as octal 8.
    if (*s < '0' || *s > '9' || *end != '\0' || v > 0xFFFFFFFFull) {
        std::fprintf(stderr, "VEXEL_CPU_MASK: '%s' is not a 32-bit number; ignored\n", s);
        return kNoOverride;
    }
    return static_cast<CpuFeatures>(v);
}

CpuFeatures startupMask() {
    // A function-local static, so the environment is read and reported at most once per process.
    static const CpuFeatures mask = overrideFromEnvironment();
    return mask;
}

std::atomic<CpuFeatures>& overrideMask() {
    static std::atomic<CpuFeatures> mask{startupMask()};
    return mask;
}

std::uint64_t xgetbv0() {
    std::uint32_t lo, hi;
    // With ecx 0 this reads XCR0. The caller runs it only when OSXSAVE is set, because otherwise
    // the instruction raises an invalid-opcode fault.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (std::uint64_t(hi) << 32) | lo;
}

}  // namespace

CpuFeatures decodeCpuFeatures(const CpuidRegisters& r) {
    CpuFeatures m = 0;
    // Without leaf 1 the result is 0, even when leaf 7 was answered.
    if (!r.hasLeaf1) return 0;
    const std::uint32_t c = r.ecx1, d = r.edx1;
    // One key per group, as the table defines them: mmx, sse, sse2, ...
    if (d & bit_MMX) m |= 0x1;
    // In kFeatureNames, SSE also sets the Enhanced MMX and CMOV entries.
    if (d & bit_SSE) m |= 0x2 | 0x4 | 0x20;
    if (d & bit_SSE2) m |= 0x40;
    if (c & bit_SSE3) m |= 0x80;
    if (c & bit_SSSE3) m |= 0x100;
    if (c & bit_SSE4_1) m |= 0x400;
    if (c & bit_SSE4_2) m |= 0x800 | 0x1000;
    if (c & bit_AES) m |= 0x4000;
    // The AVX family needs the OS to save the YMM state, not only the CPU bit.
    const bool osAvx = (c & bit_OSXSAVE) && (c & bit_AVX) && (r.xcr0 & 0x6) == 0x6;
    if (osAvx) {
        m |= 0x100000;
        if (c & bit_FMA) m |= 0x8000;
        if (c & bit_F16C) m |= 0x20000;
    }
    if (r.hasLeaf7) {
        if (r.ebx7 & bit_BMI) m |= 0x2000;
        if (osAvx && (r.ebx7 & bit_AVX2)) m |= 0x200000;
    }
    return m;
}

CpuFeatures hardwareCpuFeatures() {
    CpuidRegisters r;
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        r.hasLeaf1 = true;
        r.ecx1 = c;
        r.edx1 = d;
        if (c & bit_OSXSAVE) r.xcr0 = xgetbv0();
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        r.hasLeaf7 = true;
        r.ebx7 = b;
    }
    return decodeCpuFeatures(r);
}

// Relaxed ordering is enough because only the mask value itself is shared.
CpuFeatures cpuFeatures() { return hardwareCpuFeatures() & overrideMask().load(std::memory_order_relaxed); }

CpuFeatures setCpuFeatureOverride(CpuFeatures mask) {
    // The previous mask is returned so that a caller can restore it afterwards.
    return overrideMask().exchange(mask, std::memory_order_relaxed);
}
void clearCpuFeatureOverride() { overrideMask().store(startupMask(), std::memory_order_relaxed); }
CpuFeatures cpuFeatureOverride() { return overrideMask().load(std::memory_order_relaxed); }

const char* cpuFeatureName(CpuFeatures& mask) {
    mask &= kTableBits;  // bits past the table are ignored
    if (mask == 0) return nullptr;
    int index = 0;
    // The loop counts the shifts until one bit remains. For 0x140 that is 8 shifts, giving "SSSE3"
    // and leaving 0x40, so the next call gives "SSE2", then null.
    for (CpuFeatures m = mask; m > 1; m >>= 1) ++index;
    mask &= ~(CpuFeatures(1) << index);
    return kFeatureNames[index];
}

CpuFeatures maskCpuFeatures(CpuFeatures mask) { return mask; }

const char* isaLevelName(IsaLevel level) {
    switch (level) {
    case IsaLevel::SSE4_1: return "sse4.1";
    case IsaLevel::SSSE3: return "ssse3";
    case IsaLevel::SSE2: return "sse2";
    // Covers Portable and any value outside the enum.
    default: return "portable";
    }
}

}  // namespace OV::Image
