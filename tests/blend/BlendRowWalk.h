#pragma once
// What the row-driver tests of the integer kernels share: the replay of the
// row walk (the destination's 16-byte alignment decides which pixels take
// the 1-pixel step), the geometry scenario type, sources against guard
// pages, and the progress, cancel and band-split checks.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "image/CpuFeatures.h"
#include "image/Exception.h"
#include "image/blend/BlendEntries.h"
#include "tests/blend/BlendKernelTestSupport.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image::BlendTest {

inline bool holds(const Rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// Replays one kernel call over `area`: calls pixel(first, second, x, y, quad)
// for every pixel of the area, `quad` when the pixel is in a 4-pixel step.
// Pixels left of both sources' overlap, before the destination reaches a
// 16-byte address, and after the last whole 4-pixel run take the 1-pixel
// step, as do rows outside the overlap. Mode 41 exchanges the sources.
template <class PixelFn>
void replayRowWalk(TestImage& dst, const PixelGrid& b, const PixelGrid& s, const Rect& area, std::int32_t mode,
                   PixelFn pixel) {
    const PixelGrid& first = mode == 41 ? s : b;
    const PixelGrid& second = mode == 41 ? b : s;
    Rect in = area;
    for (const PixelGrid* g : {&first, &second}) {
        in.x0 = std::max(in.x0, g->bounds.x0);
        in.y0 = std::max(in.y0, g->bounds.y0);
        in.x1 = std::min(in.x1, g->bounds.x1);
        in.y1 = std::min(in.y1, g->bounds.y1);
    }
    if (!holds(first.bounds) || !holds(second.bounds) || !holds(in)) in = Rect{area.x0, area.y0, area.x0, area.y0};
    auto one = [&](std::int32_t x, std::int32_t y, bool quad) { pixel(first, second, x, y, quad); };
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        std::int32_t x = area.x0;
        if (y >= in.y0 && y < in.y1) {
            for (; x < in.x0; ++x) one(x, y, false);
            for (; x < area.x1 && reinterpret_cast<std::uintptr_t>(dst.at(x, y)) % 16 != 0; ++x) one(x, y, false);
            if (x + 3 < in.x1)
                for (const std::int32_t end = x + (in.x1 - x) / 4 * 4; x < end; ++x) one(x, y, true);
        }
        for (; x < area.x1; ++x) one(x, y, false);
    }
}

// One row-driver geometry case.
struct Scenario {
    const char* name;
    ImageShape dst, backdrop, top;
    Rect area;
    int inPlace;  // 0 none, 1 over the backdrop, 2 over the top
};

// Scenario `sc` through `type` in `level`, on random pixels from `seed`:
// the whole destination as expected(dst, backdrop, top) gives it (the
// sources' pixels before the call), compared as read(bytes) reads a pixel.
template <class Expected, class Read>
void checkScenario(PixelType type, std::size_t pixelBytes, IsaLevel level, const Scenario& sc, std::int32_t mode,
                   float opacity, unsigned seed, Expected expected, Read read) {
    std::mt19937 rng(seed);
    TestImage backdrop(pixelBytes, sc.backdrop), top(pixelBytes, sc.top), separate(pixelBytes, sc.dst);
    backdrop.fillRandom(rng, false);
    top.fillRandom(rng, false);
    TestImage& dst = sc.inPlace == 1 ? backdrop : sc.inPlace == 2 ? top : separate;
    const PixelGrid b(backdrop, pixelBytes), s(top, pixelBytes);
    const PixelGrid want = expected(dst, b, s);
    Progress progress;
    ASSERT_TRUE(blendEntries(level)->entries[int(type)](dst.view, backdrop.view, top.view, sc.area, progress, mode,
                                                        opacity));
    const PixelGrid got(dst, pixelBytes);
    for (std::int32_t y = dst.view.bounds.y0; y < dst.view.bounds.y1; ++y)
        for (std::int32_t x = dst.view.bounds.x0; x < dst.view.bounds.x1; ++x)
            ASSERT_EQ(read(got.at(x, y)), read(want.at(x, y))) << "at " << x << ", " << y;
}

// Sources flush against inaccessible pages: any read past either end of a
// source faults, whatever ASan sees.
class GuardedImage {
public:
    // rows x width pixels, tightly packed, ending at the last byte before the
    // trailing guard page (bottomUp: the first row in memory starts right
    // after the leading guard page, the view's pixels point at the last row).
    GuardedImage(const Rect& bounds, bool bottomUp, std::size_t pixelBytes) {
        page_ = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t w = std::size_t(bounds.x1 - bounds.x0), h = std::size_t(bounds.y1 - bounds.y0);
        const std::size_t bytes = pixelBytes * w * h;
        inner_ = (bytes + page_ - 1) / page_ * page_;
        map_ = static_cast<std::uint8_t*>(
            mmap(nullptr, inner_ + 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (map_ == MAP_FAILED) throw std::bad_alloc();
        mprotect(map_, page_, PROT_NONE);
        mprotect(map_ + page_ + inner_, page_, PROT_NONE);
        std::uint8_t* first = bottomUp ? map_ + page_ : map_ + page_ + inner_ - bytes;
        std::mt19937 rng{static_cast<unsigned>(bytes)};
        for (std::size_t i = 0; i < bytes; ++i) first[i] = std::uint8_t(rng());
        view.bounds = bounds;
        view.rowBytes = std::int64_t(pixelBytes * w) * (bottomUp ? -1 : 1);
        view.pixels = bottomUp ? first + pixelBytes * w * (h - 1) : first;
    }
    ~GuardedImage() { munmap(map_, inner_ + 2 * page_); }
    GuardedImage(const GuardedImage&) = delete;
    GuardedImage& operator=(const GuardedImage&) = delete;
    ImageView view;

private:
    std::size_t page_ = 0, inner_ = 0;
    std::uint8_t* map_ = nullptr;
};

// Widths that leave 1 to 3 pixels after the last 4-pixel step, sources
// narrower than the area on both sides and against guard pages, the
// destination at 16k + 8: each type with the sources both ways round, in
// every build.
template <class Types> void checkSourcesAgainstGuardPages(const Types& types, std::size_t pixelBytes) {
    for (IsaLevel level : kernelBuilds())
        for (bool bottomUp : {false, true})
            for (std::int32_t w : {13, 14, 15, 16}) {
                GuardedImage b({0, 0, w, 5}, bottomUp, pixelBytes), s({1, 0, w - 1, 5}, !bottomUp, pixelBytes);
                TestImage d(pixelBytes, {{-2, 0, w + 3, 5}, false, 0, 8});
                for (PixelType type : types)
                    for (std::int32_t mode = 0; mode <= 41; ++mode) {
                        Progress progress;
                        EXPECT_TRUE(blendEntries(level)->entries[int(type)](d.view, b.view, s.view, d.view.bounds,
                                                                            progress, mode, 0.8f));
                        EXPECT_TRUE(blendEntries(level)->entries[int(type)](d.view, s.view, b.view, d.view.bounds,
                                                                            progress, mode, 0.8f));
                    }
            }
}

using ProgressReports = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The progress reports of one kernel call.
inline ProgressReports progressReports(BlendEntry entry, TestImage& d, const TestImage& b, const TestImage& s,
                                       const Rect& area, std::int32_t mode) {
    RecordingProgress progress;
    entry(d.view, b.view, s.view, area, progress, mode, 1.0f);
    return progress.reports;
}

// No columns: nothing written, the rows still reported; no rows: nothing.
inline void checkProgressWithoutColumnsOrRows(BlendEntry entry, TestImage& d, const TestImage& src) {
    const auto before = d.bytes();
    EXPECT_EQ(progressReports(entry, d, src, src, {5, 0, 5, 40}, 31), (ProgressReports{{0, 40}, {32, 40}}));
    EXPECT_TRUE(progressReports(entry, d, src, src, {0, 9, 9, 9}, 31).empty());
    EXPECT_EQ(d.bytes(), before);
}

// Cancelled at report `cancelAt` of 21 x 70 pixels, the rows finished before
// the throwing report hold the whole call's result, the others their old
// bytes.
inline void checkCancelLeavesTheFinishedRows(BlendEntry entry, std::size_t pixelBytes, std::int32_t mode,
                                             int cancelAt, IsaLevel level) {
    std::mt19937 rng(11);
    TestImage b(pixelBytes, {{0, 0, 21, 70}}), s(pixelBytes, {{0, 0, 21, 70}}), d(pixelBytes, {{0, 0, 21, 70}}),
        whole(pixelBytes, {{0, 0, 21, 70}});
    b.fillRandom(rng, false);
    s.fillRandom(rng, false);
    d.fillRandom(rng, false);
    const PixelGrid original(d, pixelBytes);
    Progress quiet;
    entry(whole.view, b.view, s.view, {0, 0, 21, 70}, quiet, mode, 0.9f);
    RecordingProgress cancelling(cancelAt);
    EXPECT_THROW(entry(d.view, b.view, s.view, {0, 0, 21, 70}, cancelling, mode, 0.9f), OV::Interrupted);
    const std::int32_t finished = cancelAt == 1 ? 1 : 33;  // rows done before the throwing report
    for (std::int32_t y = 0; y < 70; ++y)
        for (std::int32_t x = 0; x < 21; ++x)
            ASSERT_EQ(std::memcmp(d.at(x, y), y < finished ? whole.at(x, y) : original.at(x, y), pixelBytes), 0)
                << isaLevelName(level) << ", row " << y;
}

// The 27 x 40 area in one call into `whole` and in bands of 7, 1, 25 and 7
// rows into `banded` gives the same bytes.
inline void checkBandsGiveTheWholeAreasBytes(BlendEntry entry, TestImage& whole, TestImage& banded,
                                             const TestImage& b, const TestImage& s, std::int32_t mode) {
    Progress progress;
    entry(whole.view, b.view, s.view, {0, 0, 27, 40}, progress, mode, 0.6f);
    for (std::int32_t y0 : {0, 7, 8, 33})
        entry(banded.view, b.view, s.view, {0, y0, 27, y0 == 0 ? 7 : y0 == 7 ? 8 : y0 == 8 ? 33 : 40}, progress,
              mode, 0.6f);
    EXPECT_EQ(banded.bytes(), whole.bytes()) << mode;
}

}  // namespace OV::Image::BlendTest
