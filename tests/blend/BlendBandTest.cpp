// The per-band choice of build (recording entry blocks stand in for the
// builds), the real entry blocks, and the portable fall-back's handling of
// Behind and out-of-range modes.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <utility>

#include "image/CpuFeatures.h"
#include "image/Exception.h"
#include "image/blend/BlendEntries.h"
#include "image/blend/BlendRows.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

// ---------------------------------------------------------------------------
// Recording blocks: every call is logged with its arguments; each build
// answers as the test sets it.

struct EntryCall {
    // level is the build whose recording block the call came through and index is the entry's slot
    // in that block, so each logged call shows both the build chosen and the type index it was
    // reached at.
    IsaLevel level;
    int index;
    // The views are stored by value, so the tests compare the pointers, bounds and margins that
    // the entry actually received.
    ImageView dst, backdrop, layer;
    Rect area;
    // Stored as a pointer only so a test can check that the caller's own Progress object was
    // passed through, not a copy.
    Progress* progress;
    std::int32_t mode;
    float opacity;
};

// Calls are appended in the order blendBand makes them, so the log shows the order in which builds
// were tried. Each test clears it before use.
std::vector<EntryCall> gCalls;
// Indexed by static_cast<int>(IsaLevel). Slot 0 (Portable) is read by no recording entry, because
// kRecording holds blocks only for the three SIMD builds.
bool gAnswer[4] = {};

// One function per (level, index) pair, so every slot of every block is a distinct pointer and
// each call logs where it came from.
template <IsaLevel L, int I>
bool recordEntry(const ImageView& dst, const ImageView& backdrop, const ImageView& layer, const Rect& area,
                 Progress& progress, std::int32_t mode, float opacity) {
    gCalls.push_back({L, I, dst, backdrop, layer, area, &progress, mode, opacity});
    // A false answer makes blendBand move on to the next lower build the mask allows. A true
    // answer ends the search with that build.
    return gAnswer[static_cast<int>(L)];
}

// Expands the pack 0 … kBlendEntryCount − 1 inside an immediately invoked template lambda, so that
// entries[i] is recordEntry<L, i> for every slot.
template <IsaLevel L> BlendEntryBlock recordingBlock() {
    return []<int... I>(std::integer_sequence<int, I...>) {
        return BlendEntryBlock{{&recordEntry<L, I>...}};
    }(std::make_integer_sequence<int, kBlendEntryCount>{});
}

const BlendEntryBlock kSse41 = recordingBlock<IsaLevel::SSE4_1>();
const BlendEntryBlock kSsse3 = recordingBlock<IsaLevel::SSSE3>();
const BlendEntryBlock kSse2 = recordingBlock<IsaLevel::SSE2>();
// Listed highest build first, the same order as the sse41, ssse3 and sse2 members of the real
// blendEntryBlocks().
const BlendEntryBlocks kRecording{&kSse41, &kSsse3, &kSse2};

class BlendBandSelection : public ::testing::Test {
protected:
    // The fixed seed gives the same backdrop and layer pixels on every call.
    // HighestBuildTheMaskAllowsRunsFirst depends on this when it calls SetUp again for each case.
    void SetUp() override {
        gCalls.clear();
        for (bool& a : gAnswer) a = true;
        std::mt19937 rng(17);
        backdrop.fillRandom(rng, false);
        layer.fillRandom(rng, false);
    }

    // Fixed at RGBA_U8 and opacity 0.25 against the recording blocks. Only the mask, and
    // optionally the mode, vary.
    IsaLevel run(CpuFeatures features, std::int32_t mode = 2) {
        return blendBand(PixelType::RGBA_U8, dst.view, backdrop.view, layer.view, band, progress, mode, 0.25f,
                         features, kRecording);
    }

    std::vector<IsaLevel> levelsCalled() const {
        std::vector<IsaLevel> levels;
        for (const EntryCall& c : gCalls) levels.push_back(c.level);
        return levels;
    }

    // The backdrop and layer bounds are offset from the destination and from each other, so any
    // entry or fall-back must place pixels through the bounds and not by raw offsets.
    TestImage dst{4, {{0, 0, 8, 6}, true, 4}}, backdrop{4, {{-2, 0, 6, 6}}}, layer{4, {{1, 1, 9, 9}}};
    // The band lies inside the destination and leaves rows on both sides, so writes outside it can
    // be detected.
    Rect band{0, 2, 8, 4};
    Progress progress;
};

TEST_F(BlendBandSelection, HighestBuildTheMaskAllowsRunsFirst) {
    using enum IsaLevel;
    const struct {
        CpuFeatures mask;
        bool answers[4];  // portable, SSE2, SSSE3, SSE4.1
        std::vector<IsaLevel> called;
        IsaLevel ran;
    } cases[] = {
        {kCpuSSE2 | kCpuSSSE3 | kCpuSSE4_1, {true, true, true, true}, {SSE4_1}, SSE4_1},
        {kCpuSSE2 | kCpuSSSE3, {true, true, true, true}, {SSSE3}, SSSE3},
        {kCpuSSE2, {true, true, true, true}, {SSE2}, SSE2},
        {kCpuSSE4_1, {true, true, true, true}, {SSE4_1}, SSE4_1},
        {kCpuSSE2 | kCpuSSE4_1, {true, true, true, false}, {SSE4_1, SSE2}, SSE2},
        {kCpuSSE2 | kCpuSSSE3 | kCpuSSE4_1, {true, true, false, false}, {SSE4_1, SSSE3, SSE2}, SSE2},
        {kCpuSSE2 | kCpuSSSE3 | kCpuSSE4_1, {true, false, false, false}, {SSE4_1, SSSE3, SSE2}, Portable},
        {0, {true, true, true, true}, {}, Portable},
        {0x3Fu | 0x80u | 0x200u, {true, true, true, true}, {}, Portable},  // other bits only
    };
    // Example: mask SSE2|SSE4_1 with answers {true, true, true, false}. SSE4.1 is called and
    // declines, SSSE3 is skipped because it is not in the mask, and SSE2 is called and accepts, so
    // the log is {SSE4_1, SSE2} and SSE2 runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mask 0x" << std::hex << c.mask);
        SetUp();
        for (int i = 0; i < 4; ++i) gAnswer[i] = c.answers[i];
        // run must come before levelsCalled, which reads the log that run fills.
        EXPECT_EQ(run(c.mask), c.ran);
        EXPECT_EQ(levelsCalled(), c.called);
    }
}

TEST_F(BlendBandSelection, EntriesGetTheBandUnchangedAtTheTypesIndex) {
    for (PixelType type : {PixelType::RGBA_U8, PixelType::ARGB_U8, PixelType::RGBA_F32, PixelType::ARGB_F32,
                           PixelType::BGRA_U16}) {
        gCalls.clear();
        // Each image is sized in bytes per pixel of the type, so every type gets matching buffers.
        const std::size_t z = pixelSize(type);
        TestImage d(z, {{0, 0, 8, 6}, true, 4}), b(z, {{-2, 0, 6, 6}}), s(z, {{1, 1, 9, 9}});
        // A mask with SSE4.1 alone and every answer true means exactly one entry call is expected.
        blendBand(type, d.view, b.view, s.view, band, progress, 31, 0.5f, kCpuSSE4_1, kRecording);
        ASSERT_EQ(gCalls.size(), 1u);
        const EntryCall& c = gCalls[0];
        // The entry slot is the PixelType's numeric value.
        EXPECT_EQ(c.index, static_cast<int>(type));
        EXPECT_EQ(c.dst.pixels, d.view.pixels);
        EXPECT_EQ(c.dst.rowBytes, d.view.rowBytes);
        EXPECT_EQ(c.dst.bounds, d.view.bounds);
        EXPECT_EQ(c.backdrop.pixels, b.view.pixels);
        EXPECT_EQ(c.backdrop.bounds, b.view.bounds);
        EXPECT_EQ(c.layer.pixels, s.view.pixels);
        EXPECT_EQ(c.layer.bounds, s.view.bounds);
        EXPECT_EQ(c.area, band);
        EXPECT_EQ(c.progress, &progress);
        EXPECT_EQ(c.mode, 31);
        EXPECT_EQ(c.opacity, 0.5f);
    }
}

TEST_F(BlendBandSelection, EntriesSeeNoMarginsAndBehindUnchanged) {
    // A copy, so the fixture's backdrop view keeps its own margins.
    ImageView withMargins = backdrop.view;
    withMargins.marginLeft = -3;
    withMargins.marginBottom = 2;
    blendBand(PixelType::RGBA_U8, dst.view, withMargins, layer.view, band, progress, 41, 1.0f, kCpuSSE2,
              kRecording);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].backdrop.marginLeft, 0);
    EXPECT_EQ(gCalls[0].backdrop.marginBottom, 0);
    EXPECT_EQ(gCalls[0].mode, 41);  // the builds handle Behind themselves
}

TEST_F(BlendBandSelection, PortableFallBackWritesTheBandOnly) {
    // Every build declines, so the portable fall-back must produce the pixels.
    for (bool& a : gAnswer) a = false;
    // Snapshots are taken before the run. The expected band values need the original inputs, and
    // pixels outside the band must match the destination's starting bytes.
    const PixelGrid b0(backdrop, 4), s0(layer, 4), d0(dst, 4);
    EXPECT_EQ(run(kCpuSSE2 | kCpuSSSE3 | kCpuSSE4_1, 9), IsaLevel::Portable);
    dst.forEachPixel([&](std::int32_t x, std::int32_t y, std::uint8_t* got) {
        if (insideBounds(band, x, y)) {
            // Mode 9 and opacity 0.25 match the arguments run passes.
            const auto want = expectedPixel<PixelType::RGBA_U8>(9, b0.at(x, y), s0.at(x, y), 0.25f);
            EXPECT_TRUE(samePixel<PixelType::RGBA_U8>(got, want.data())) << x << ", " << y;
        } else {
            EXPECT_EQ(std::memcmp(got, d0.at(x, y), 4), 0) << x << ", " << y;
        }
    });
}

TEST_F(BlendBandSelection, BadArgumentsThrowBeforeAnyBuildRuns) {
    // Used at the end to show that none of the throwing calls wrote to the destination.
    const auto before = dst.bytes();
    // Band below the destination.
    EXPECT_THROW(blendBand(PixelType::RGBA_U8, dst.view, backdrop.view, layer.view, Rect{0, 4, 8, 7}, progress, 0,
                           1.0f, kCpuSSE4_1, kRecording),
                 OV::Exception);
    // Type index outside 0–11.
    EXPECT_THROW(blendBand(static_cast<PixelType>(12), dst.view, backdrop.view, layer.view, band, progress, 0, 1.0f,
                           kCpuSSE4_1, kRecording),
                 OV::Exception);
    // A source with bounds but no pixels.
    ImageView missing = layer.view;
    // The bounds are left intact and only the pointer is cleared.
    missing.pixels = nullptr;
    EXPECT_THROW(blendBand(PixelType::RGBA_U8, dst.view, backdrop.view, missing, band, progress, 0, 1.0f,
                           kCpuSSE4_1, kRecording),
                 OV::Exception);
    // A type without portable drivers, once no build takes it.
    TestImage d16(8, {{0, 0, 8, 6}}), b16(8, {{0, 0, 8, 6}});
    const auto before16 = d16.bytes();
    // Mask 0 means no build is tried, so the call reaches the portable path that lacks this type.
    EXPECT_THROW(blendBand(PixelType::RGBA_U16, d16.view, b16.view, b16.view, band, progress, 0, 1.0f, 0,
                           kRecording),
                 OV::Exception);
    // An empty log after all four throws shows the arguments are rejected before any entry is
    // called.
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(dst.bytes(), before);
    EXPECT_EQ(d16.bytes(), before16);
}

// ---------------------------------------------------------------------------
// The real blocks.

TEST(BlendEntryBlocks, EachBuildHasItsOwnBlock) {
    // Portable has no entry block; its drivers are reached without one.
    EXPECT_EQ(blendEntries(IsaLevel::Portable), nullptr);
    EXPECT_EQ(blendEntries(IsaLevel::SSE2), &sse2::blendEntryBlock);
    EXPECT_EQ(blendEntries(IsaLevel::SSSE3), &ssse3::blendEntryBlock);
    EXPECT_EQ(blendEntries(IsaLevel::SSE4_1), &sse41::blendEntryBlock);
    EXPECT_EQ(blendEntryBlocks().sse41, &sse41::blendEntryBlock);
    EXPECT_EQ(blendEntryBlocks().ssse3, &ssse3::blendEntryBlock);
    EXPECT_EQ(blendEntryBlocks().sse2, &sse2::blendEntryBlock);
    EXPECT_NE(&sse2::blendEntryBlock, &ssse3::blendEntryBlock);
}

TEST(BlendEntryBlocks, EntriesWithoutKernelsAnswerFalseAndWriteNothing) {
    // Indices 12–15 never have kernels; 0–11 only once their family is built.
    // Run only the builds this processor has.
    const CpuFeatures hardware = hardwareCpuFeatures();
    for (IsaLevel level : {IsaLevel::SSE2, IsaLevel::SSSE3, IsaLevel::SSE4_1}) {
        if (!(hardware & isaLevelBit(level))) continue;
        for (int index = 0; index < kBlendEntryCount; ++index) {
            // The short-circuit keeps indices at or above kPixelTypeCount from being cast to
            // PixelType.
            const bool built = index < kPixelTypeCount && blendKernelsBuilt(static_cast<PixelType>(index), level);
            if (built) continue;
            TestImage d(16, {{0, 0, 5, 3}}), src(16, {{0, 0, 5, 3}});
            // Seeded by the index, so each slot gets different but repeatable input.
            std::mt19937 rng{unsigned(index)};
            src.fillRandom(rng, true);
            const auto before = d.bytes();
            RecordingProgress progress;
            // A declining entry must return false without touching the destination or reporting
            // progress.
            EXPECT_FALSE(blendEntries(level)->entries[index](d.view, src.view, src.view, Rect{0, 0, 5, 3}, progress,
                                                             0, 1.0f))
                << isaLevelName(level) << " entry " << index;
            EXPECT_EQ(d.bytes(), before);
            EXPECT_TRUE(progress.reports.empty());
        }
    }
}

// ---------------------------------------------------------------------------
// Modes through the band: Behind swaps, everything unknown is Normal.

template <PixelType T> std::vector<std::uint8_t> renderPortable(std::int32_t mode, bool swapInputs) {
    constexpr std::size_t z = PixelTraits<T>::size;
    std::mt19937 rng(99);
    // The inputs have different bounds and the destination covers both, so the band includes
    // pixels where only one input has data.
    TestImage a(z, {{0, 0, 9, 5}}), b(z, {{3, -1, 12, 4}}), d(z, {{0, 0, 11, 5}});
    a.fillRandom(rng, z == 16);
    b.fillRandom(rng, z == 16);
    Progress progress;
    // swapInputs exchanges backdrop and layer. Mask 0 forces the portable path even though the
    // real blocks are passed.
    const IsaLevel ran = blendBand(T, d.view, swapInputs ? b.view : a.view, swapInputs ? a.view : b.view,
                                   Rect{0, 0, 11, 5}, progress, mode, 0.6f, 0, blendEntryBlocks());
    EXPECT_EQ(ran, IsaLevel::Portable);
    return d.bytes();
}

template <class Tag> class BlendBandModes : public ::testing::Test {};
template <PixelType T> struct TypeTag {
    static constexpr PixelType value = T;
};
using HostTypes = ::testing::Types<TypeTag<PixelType::RGBA_U8>, TypeTag<PixelType::ARGB_U8>,
                                   TypeTag<PixelType::RGBA_F32>, TypeTag<PixelType::ARGB_F32>>;
TYPED_TEST_SUITE(BlendBandModes, HostTypes);

TYPED_TEST(BlendBandModes, BehindIsNormalWithTheInputsSwapped) {
    constexpr PixelType T = TypeParam::value;
    // Behind (41) must equal Normal (0) with backdrop and layer exchanged.
    EXPECT_EQ(renderPortable<T>(41, false), renderPortable<T>(0, true));
    // Shows that the swap changes the output, so the equality on the line above is not trivially
    // true.
    EXPECT_NE(renderPortable<T>(41, false), renderPortable<T>(0, false));
}

TYPED_TEST(BlendBandModes, ModesOutsideTheTableRenderNormal) {
    constexpr PixelType T = TypeParam::value;
    const auto normal = renderPortable<T>(0, false);
    // Negative values, values just past the table and the int extremes all fall back to Normal.
    for (std::int32_t mode : {-1, 42, 1000, INT_MIN, INT_MAX}) EXPECT_EQ(renderPortable<T>(mode, false), normal) << mode;
    // Shows mode 2 differs from Normal, so the equalities above are not true for any mode
    // whatever.
    EXPECT_NE(renderPortable<T>(2, false), normal);
}

// ---------------------------------------------------------------------------
// The process-wide override mask reaches the choice.

TEST(BlendBandOverride, MaskOfZeroForcesThePortableDrivers) {
    std::mt19937 rng(4);
    TestImage d(4, {{0, 0, 6, 4}}), src(4, {{0, 0, 6, 4}});
    src.fillRandom(rng, false);
    // The counters are reset first, so a Portable count of 1 belongs to this call alone.
    resetBlendBandRuns();
    setCpuFeatureOverride(0);
    Progress progress;
    const IsaLevel ran = blendBand(PixelType::ARGB_U8, d.view, src.view, src.view, Rect{0, 0, 6, 4}, progress, 0, 1.0f);
    // Cleared right after the call, so the override does not reach later tests.
    clearCpuFeatureOverride();
    EXPECT_EQ(ran, IsaLevel::Portable);
    EXPECT_EQ(blendBandRuns(IsaLevel::Portable), 1u);
    EXPECT_EQ(blendBandRuns(IsaLevel::SSE2) + blendBandRuns(IsaLevel::SSSE3) + blendBandRuns(IsaLevel::SSE4_1), 0u);
}

TEST(BlendBandOverride, RealBuildsNeverRunBeyondTheProcessor) {
    // Recording blocks that answer "available", on processors lacking the
    // builds from the top down: a mask naming every build still ends on the
    // highest build the processor has, and nothing above it is called.
    std::mt19937 rng(6);
    TestImage d(4, {{0, 0, 6, 4}}), src(4, {{0, 0, 6, 4}});
    src.fillRandom(rng, false);
    struct Case {
        CpuFeatures hardware;
        IsaLevel ran;
    } const cases[] = {{kCpuSSE2 | kCpuSSSE3 | kCpuSSE4_1, IsaLevel::SSE4_1},
                       {kCpuSSE2 | kCpuSSSE3, IsaLevel::SSSE3},
                       {kCpuSSE2, IsaLevel::SSE2},
                       {0, IsaLevel::Portable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hardware " << c.hardware);
        gCalls.clear();
        for (bool& a : gAnswer) a = true;
        // Only the hardware field changes. The mask ~0 names every bit, so the hardware set alone
        // limits the build.
        BlendEntryBlocks blocks = kRecording;
        blocks.hardware = c.hardware;
        Progress progress;
        EXPECT_EQ(blendBand(PixelType::ARGB_U8, d.view, src.view, src.view, Rect{0, 0, 6, 4}, progress, 0, 1.0f,
                            ~CpuFeatures{0}, blocks),
                  c.ran);
        // The Portable case calls no entry. The other cases call exactly one, because every
        // recording entry answers true.
        ASSERT_EQ(gCalls.size(), c.ran == IsaLevel::Portable ? 0u : 1u);
        if (!gCalls.empty()) {
            EXPECT_EQ(gCalls[0].level, c.ran);
        }
    }
    // The real blocks stand for this processor.
    EXPECT_EQ(blendEntryBlocks().hardware, hardwareCpuFeatures());
}

}  // namespace
}  // namespace OV::Image
