/*
 * Checks the helpers around the processor-feature mask: naming its bits one by one, decoding raw
 * CPUID register values into a mask, matching the hardware mask against the compiler's own
 * detection, choosing an instruction-set level from a mask and a ceiling, and the process-wide
 * override that narrows the mask. cpuFeatureName both returns the highest remaining name and
 * clears that bit, so callers drain a mask by calling it in a loop. The override is shared process
 * state, so the CpuOverride fixture reads it when constructed and writes it back in its
 * destructor, whatever the test body set.
 */
#include <gtest/gtest.h>

#include <cpuid.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/CpuFeatures.h"

namespace OV::Image {
namespace {

// The loop ends only because each cpuFeatureName call clears a bit, and the mask must reach zero
// even when bits past the name table were set, since those are dropped as well.
std::vector<std::string> names(CpuFeatures mask) {
    std::vector<std::string> out;
    while (const char* n = cpuFeatureName(mask)) out.push_back(n);
    EXPECT_EQ(mask, 0u);
    return out;
}

TEST(CpuFeatureName, ListsHighestFirstAndClearsEachBit) {
    // 0x440 holds two bits: the higher names SSE4_1 and leaves 0x40, which names SSE2 and leaves
    // 0, after which the call returns null.
    CpuFeatures m = 0x440;
    EXPECT_STREQ(cpuFeatureName(m), "SSE4_1");
    EXPECT_EQ(m, 0x40u);
    EXPECT_STREQ(cpuFeatureName(m), "SSE2");
    EXPECT_EQ(m, 0u);
    EXPECT_EQ(cpuFeatureName(m), nullptr);

    // Twenty-two names for the twenty-two low bits, highest first, so AVX2 is bit 21 and MMX is
    // bit 0; 0x100 is the fourteenth entry, SSSE3.
    const std::vector<std::string> all = {"AVX2", "AVX", "XOP", "CLMUL", "F16C", "FMA4", "FMA", "AES",
                                          "LZCNT", "POPCNT", "SSE4_2", "SSE4_1", "SSE4a", "SSSE3", "SSE3",
                                          "SSE2", "SSE", "Enhanced 3DNow!", "3DNow!", "CMOV", "Enhanced MMX", "MMX"};
    EXPECT_EQ(names(0x3FFFFF), all);
    // Bits past the table are ignored.
    EXPECT_EQ(names(0xFFC00000u), std::vector<std::string>{});
    // The high bit is dropped silently while bit 8 still yields SSSE3, and names still expects the
    // mask to end at zero.
    EXPECT_EQ(names(0x80000100u), std::vector<std::string>{"SSSE3"});
}

TEST(CpuFeatures, MaskIsIdentity) {
    for (CpuFeatures m : {0u, 0x40u, 0x440u, 0xFFFFFFFFu}) EXPECT_EQ(maskCpuFeatures(m), m);
}

TEST(CpuFeatures, DecodeTable) {
    struct Case { const char* what; CpuidRegisters regs; CpuFeatures expected; };
    const std::uint64_t ymm = 0x7;
    // The register values go straight into decodeCpuFeatures, so no case depends on the machine
    // running it; a single SSE bit sets three mask bits, and the AVX, FMA, F16C and AVX2 bits
    // appear only with OSXSAVE set and the full ymm value, never with 0x3 in that field.
    const Case cases[] = {
        {"no leaf answers", {}, 0},
        {"leaf 7 only", {false, 0, 0, true, ~0u, ymm}, 0},
        {"mmx", {true, 0, bit_MMX}, 0x1},
        {"sse sets three bits", {true, 0, bit_SSE}, 0x2 | 0x4 | 0x20},
        {"sse2", {true, 0, bit_SSE2}, 0x40},
        {"sse3", {true, bit_SSE3, 0}, 0x80},
        {"ssse3", {true, bit_SSSE3, 0}, 0x100},
        {"sse4.1", {true, bit_SSE4_1, 0}, 0x400},
        {"sse4.2 sets popcnt", {true, bit_SSE4_2, 0}, 0x800 | 0x1000},
        {"aes", {true, bit_AES, 0}, 0x4000},
        {"bmi1 is lzcnt", {true, 0, 0, true, bit_BMI, 0}, 0x2000},
        {"avx without OS support", {true, bit_AVX | bit_FMA | bit_F16C, 0, true, bit_AVX2, 0}, 0},
        {"avx with OS support", {true, bit_OSXSAVE | bit_AVX | bit_FMA | bit_F16C, 0, true, bit_AVX2, ymm},
         0x100000 | 0x8000 | 0x20000 | 0x200000},
        {"xmm state only", {true, bit_OSXSAVE | bit_AVX, 0, true, bit_AVX2, 0x3}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeCpuFeatures(c.regs), c.expected) << c.what;
}

TEST(CpuFeatures, AgreeWithTheCompilersView) {
    // Fills the data that __builtin_cpu_supports reads, so each row below compares
    // hardwareCpuFeatures with the compiler's detection bit by bit.
    __builtin_cpu_init();
    const CpuFeatures hw = hardwareCpuFeatures();
    struct Bit { CpuFeatures bit; bool has; const char* name; };
    const Bit bits[] = {
        {0x1, bool(__builtin_cpu_supports("mmx")), "mmx"},
        {0x20, bool(__builtin_cpu_supports("sse")), "sse"},
        {0x40, bool(__builtin_cpu_supports("sse2")), "sse2"},
        {0x80, bool(__builtin_cpu_supports("sse3")), "sse3"},
        {0x100, bool(__builtin_cpu_supports("ssse3")), "ssse3"},
        {0x400, bool(__builtin_cpu_supports("sse4.1")), "sse4.1"},
        {0x800, bool(__builtin_cpu_supports("sse4.2")), "sse4.2"},
        {0x2000, bool(__builtin_cpu_supports("bmi")), "bmi"},
        {0x4000, bool(__builtin_cpu_supports("aes")), "aes"},
        {0x8000, bool(__builtin_cpu_supports("fma")), "fma"},
        {0x20000, bool(__builtin_cpu_supports("f16c")), "f16c"},
        {0x100000, bool(__builtin_cpu_supports("avx")), "avx"},
        {0x200000, bool(__builtin_cpu_supports("avx2")), "avx2"},
    };
    for (const Bit& b : bits) EXPECT_EQ((hw & b.bit) != 0, b.has) << b.name;
    EXPECT_EQ(hw & 0xFFC00000u, 0u);
    EXPECT_EQ(hw & (0x8 | 0x10 | 0x200 | 0x10000 | 0x40000 | 0x80000), 0u) << "bits no key sets";
    EXPECT_NE(hw & 0x40, 0u) << "x86-64 always has SSE2";
}

// Picks the highest level whose own bit is set and which is not above the ceiling, without needing
// the lower bits: 0x400 alone reaches SSE4_1, 0x3FF lacks 0x400 and falls to SSSE3, and 0x3F has
// none of 0x40, 0x100 or 0x400, so it gives Portable.
TEST(IsaLevel, Selection) {
    struct Case { CpuFeatures mask; IsaLevel highest; IsaLevel expected; };
    const Case cases[] = {
        {0x7FF, IsaLevel::SSE4_1, IsaLevel::SSE4_1},
        {0x7FF, IsaLevel::SSSE3, IsaLevel::SSSE3},  // balance-style operations stop lower
        {0x3FF, IsaLevel::SSE4_1, IsaLevel::SSSE3},
        {0x440, IsaLevel::SSE4_1, IsaLevel::SSE4_1},
        {0x400, IsaLevel::SSE4_1, IsaLevel::SSE4_1},
        {0x140, IsaLevel::SSE4_1, IsaLevel::SSSE3},
        {0x40, IsaLevel::SSE4_1, IsaLevel::SSE2},
        {0x40, IsaLevel::SSE2, IsaLevel::SSE2},
        {0x3F, IsaLevel::SSE4_1, IsaLevel::Portable},
        {0, IsaLevel::SSE4_1, IsaLevel::Portable},
        {0x7FF, IsaLevel::Portable, IsaLevel::Portable},
    };
    for (const Case& c : cases) EXPECT_EQ(selectIsaLevel(c.mask, c.highest), c.expected) << std::hex << c.mask;
    EXPECT_STREQ(isaLevelName(IsaLevel::SSE4_1), "sse4.1");
    EXPECT_STREQ(isaLevelName(IsaLevel::Portable), "portable");
}

// Restores the process's mask whatever the test does.
struct CpuOverride : ::testing::Test {
    // Read as a member initializer, before the test body touches the override.
    CpuFeatures saved = cpuFeatureOverride();
    ~CpuOverride() override { setCpuFeatureOverride(saved); }
};

TEST_F(CpuOverride, ChangesTheChosenLevel) {
    const CpuFeatures hw = hardwareCpuFeatures();
    setCpuFeatureOverride(kCpuSSE2);
    EXPECT_EQ(cpuFeatures(), kCpuSSE2);
    EXPECT_EQ(selectIsaLevel(cpuFeatures()), IsaLevel::SSE2);
    setCpuFeatureOverride(0);
    EXPECT_EQ(cpuFeatures(), 0u);
    EXPECT_EQ(selectIsaLevel(cpuFeatures()), IsaLevel::Portable);
    setCpuFeatureOverride(kCpuSSE2 | kCpuSSSE3);
    // The effective mask is the override ANDed with the hardware mask, so asking for SSSE3 only
    // reaches that level when the processor has it.
    EXPECT_EQ(selectIsaLevel(cpuFeatures()), (hw & kCpuSSSE3) ? IsaLevel::SSSE3 : IsaLevel::SSE2);
    // Never more than the processor has.
    setCpuFeatureOverride(0xFFFFFFFFu);
    EXPECT_EQ(cpuFeatures(), hw);
    EXPECT_EQ(selectIsaLevel(cpuFeatures()), selectIsaLevel(hw));
}

TEST_F(CpuOverride, ClearReturnsToTheStartupMask) {
    const char* env = std::getenv("VEXEL_CPU_MASK");
    // Matches the startup rule: VEXEL_CPU_MASK parsed with base 0, so a 0x prefix works, or every
    // bit when the variable is unset.
    const CpuFeatures startup = env ? static_cast<CpuFeatures>(std::strtoul(env, nullptr, 0)) : 0xFFFFFFFFu;
    // setCpuFeatureOverride returns the previous override, which here is still the value the
    // fixture saved.
    EXPECT_EQ(setCpuFeatureOverride(0), saved);
    clearCpuFeatureOverride();
    EXPECT_EQ(cpuFeatureOverride(), startup);
    EXPECT_EQ(cpuFeatures(), hardwareCpuFeatures() & startup);
}

}  // namespace
}  // namespace OV::Image
