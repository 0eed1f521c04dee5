// The blur's host-neutral rules: area growth, pass choice, pass-through,
// worker bands, progress rhythm and lines that reach past the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "image/BlurPasses.h"
#include "image/Exception.h"
#include "tests/blur/GaussReference.h"

namespace OV::Image::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(BlurArea, InputAreaGrowsBySupportThenClips) {
    struct Case {
        Rect area;
        float rx, ry;
        Rect output;
        Rect expected;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, 5, 3, kInfiniteRect, {-18, -11, 118, 111}},
        {{0, 0, 100, 100}, 5, 3, {-5, 0, 200, 105}, {-5, 0, 118, 105}},
        {{0, 0, 100, 100}, 0, 0, kInfiniteRect, {0, 0, 100, 100}},
        {{0, 0, 100, 100}, 0.2f, 0.0011f, kInfiniteRect, {-1, -1, 101, 101}},  // ceilf(0.7), ceilf(0.00385)
        {{10, 20, 30, 40}, 2, 0, {0, 0, 1000, 1000}, {3, 20, 37, 40}},
        {kInfiniteRect, 5, 3, {0, 0, 64, 48}, {0, 0, 64, 48}},
        {kInfiniteRect, 5, 3, kInfiniteRect, kInfiniteRect},
    };
    for (const Case& c : cases) {
        const Rect r = blurInputArea(c.area, c.rx, c.ry, c.output);
        EXPECT_EQ(r, c.expected) << c.rx << " " << c.ry;
    }
}

TEST(BlurArea, RadiiThatCannotBeRenderedAreRefused) {
    for (float bad : {-1.0f, -0.0001f, kNaN, kInf, -kInf, 1e10f}) {
        EXPECT_THROW(checkBlurRadii(bad, 1.0f), std::invalid_argument) << bad;
        EXPECT_THROW(checkBlurRadii(1.0f, bad), std::invalid_argument) << bad;
        EXPECT_THROW(blurInputArea({0, 0, 1, 1}, bad, 0.0f, kInfiniteRect), std::invalid_argument) << bad;
    }
    EXPECT_NO_THROW(checkBlurRadii(0.0f, 6.0e8f));
    EXPECT_EQ(blurSupport(0.0f), 0);
    EXPECT_EQ(blurSupport(5.0f), 18);
}

// Each support count in the precision its step names: the area a blur asks
// of its input grows by ceilf(3.5 sigma) in single precision; the line
// filter's border weights (and with them the passes a render runs) number
// ceil(3.5 sigma) in double. At these sigmas 3.5 sigma lies just above a
// whole number and rounds down onto it in single precision.
TEST(BlurSupport, EachCountInItsOwnPrecision) {
    struct Case {
        float sigma;
        std::int32_t area;    // ceilf(3.5f * sigma)
        std::size_t weights;  // ceil(3.5 * double(sigma))
    };
    const Case cases[] = {
        {0.2857143f, 1, 2}, {1.1428572f, 4, 5}, {4.857143f, 17, 18}, {18.285715f, 64, 65},
        {2.0f, 7, 7},  // 3.5 sigma whole in both: no step past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigma);
        EXPECT_EQ(blurSupport(c.sigma), c.area);
        EXPECT_EQ(blurInputArea({0, 0, 10, 10}, c.sigma, c.sigma, kInfiniteRect),
                  (Rect{-c.area, -c.area, 10 + c.area, 10 + c.area}));
        for (int order : {0, 1, 2})
            EXPECT_EQ(RecursiveGaussCoefficients(order, c.sigma).borderWeights.size(), c.weights) << order;
    }
    // Two border weights on each axis: both passes run.
    const RecursiveGaussCoefficients narrow(0, 0.2857143f);
    EXPECT_EQ(chooseBlurPasses(narrow, narrow), BlurPassPlan::Both);
    // The largest support a 32-bit count holds, and the next sigma, whose
    // 3.5 sigma rounds up to 2^31 in single precision.
    EXPECT_EQ(blurSupport(613566720.0f), 2147483520);
    EXPECT_THROW(blurSupport(613566784.0f), std::invalid_argument);
}

TEST(BlurPasses, PassSelectionByBorderWeights) {
    struct Case {
        double sx, sy;
        std::size_t wx, wy;
        BlurPassPlan plan;
    };
    const Case cases[] = {
        {5, 3, 18, 11, BlurPassPlan::Both},
        {5, 0, 18, 1, BlurPassPlan::HorizontalOnly},
        {0, 3, 1, 11, BlurPassPlan::VerticalOnly},
        {0.2, 0.2, 1, 1, BlurPassPlan::VerticalOnly},
        {0.2, 5, 1, 18, BlurPassPlan::VerticalOnly},
        {5, 0.2, 18, 1, BlurPassPlan::HorizontalOnly},
        {0.3, 0.3, 2, 2, BlurPassPlan::Both},  // ceil(1.05)
        {0, 0, 1, 1, BlurPassPlan::VerticalOnly},
    };
    for (const Case& c : cases) {
        const RecursiveGaussCoefficients cx(0, c.sx), cy(0, c.sy);
        EXPECT_EQ(cx.borderWeights.size(), c.wx);
        EXPECT_EQ(cy.borderWeights.size(), c.wy);
        EXPECT_EQ(chooseBlurPasses(cx, cy), c.plan) << c.sx << " " << c.sy;
    }
}

TEST(BlurPasses, PassThroughOnlyForTinySmoothingRadii) {
    struct Case {
        float rx, ry;
        int ox, oy;
        bool through;
    };
    const Case cases[] = {
        {0.001f, 0, 0, 0, true},   {0.0011f, 0, 0, 0, false}, {0, 0.001f, 0, 0, true},
        {0, 0.0011f, 0, 0, false}, {0, 0, 0, 0, true},        {0, 0, 1, 0, false},
        {0, 0, 0, 2, false},       {3, 1, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blurPassesThrough(c.rx, c.ry, c.ox, c.oy), c.through) << c.rx << " " << c.ry << " " << c.ox;
}

TEST(BlurPasses, BandsTileTheLinesInOrder) {
    const std::int64_t heights[] = {2, 3, 2, 3};
    std::int64_t next = 7;
    for (std::uint64_t i = 0; i < 4; ++i) {
        const LineRange r = bandOf(7, 10, i, 4);
        EXPECT_EQ(r.begin, next);
        EXPECT_EQ(r.end - r.begin, heights[i]);
        next = r.end;
    }
    EXPECT_EQ(next, 17);
    // More workers than lines: some bands are empty, none overlap.
    std::int64_t covered = 0;
    for (std::uint64_t i = 0; i < 16; ++i) covered += bandOf(0, 3, i, 16).end - bandOf(0, 3, i, 16).begin;
    EXPECT_EQ(covered, 3);
    // Lengths near the 32-bit limit do not overflow the products.
    EXPECT_EQ(bandOf(INT_MIN, 0xFFFFFFFFll, 15, 16).end, INT_MIN + 0xFFFFFFFFll);
    EXPECT_THROW(bandOf(0, 10, 4, 4), OV::Exception);
    EXPECT_THROW(bandOf(0, 10, 0, 0), OV::Exception);
}

// The chunked bands: every line goes to exactly one worker, within the band
// it is reported with, whether the workers run at once or one runs alone (a
// worker that loses its core must not hold up the pass).
TEST(BlurPasses, BandQueueHandsOutEveryLineOnce) {
    const RecursiveGaussCoefficients k(0, 2.0);
    BlurPass p;
    p.type = SampleType::U8;  // columns go 16 at a time, rows 8
    p.coefficients = &k;
    p.destination.bounds = {-5, 3, 95, 43};  // 100 columns, 40 rows
    for (bool vertical : {false, true}) {
        for (std::uint64_t workers : {1u, 3u, 5u, 16u}) {
            for (bool alone : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "vertical " << vertical << " workers " << workers
                                                  << (alone ? " the last alone" : ""));
                BlurBandQueue q;
                q.prepare(p, vertical, workers);
                const std::int64_t first = vertical ? -5 : 3, length = vertical ? 100 : 40;
                std::vector<std::atomic<int>> seen(static_cast<std::size_t>(length));
                std::atomic<int> outside{0};
                const auto work = [&](std::uint64_t w) {
                    LineRange lines{};
                    std::uint64_t band = 0;
                    while (q.next(w, lines, band)) {
                        if (band >= workers || lines.begin < q.band(band).begin || lines.end > q.band(band).end)
                            ++outside;
                        for (std::int64_t l = lines.begin; l < lines.end; ++l) seen[std::size_t(l - first)]++;
                    }
                };
                if (alone) {
                    work(workers - 1);
                } else {
                    std::vector<std::thread> threads;
                    for (std::uint64_t w = 0; w < workers; ++w) threads.emplace_back(work, w);
                    for (auto& t : threads) t.join();
                }
                EXPECT_EQ(outside.load(), 0);
                for (std::int64_t l = 0; l < length; ++l)
                    EXPECT_EQ(seen[std::size_t(l)].load(), 1) << "line " << l + first;
            }
        }
    }
    BlurBandQueue q;
    EXPECT_FALSE(q.ready());
    EXPECT_THROW(q.prepare(p, true, 0), OV::Exception);
}

// Records every progress report.
struct Reports : Progress {
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    void update(std::int64_t done, std::int64_t total) override { seen.emplace_back(done, total); }
};

// A float image of w x h RGBA pixels at (x0, y0), rows `pad` floats longer
// than the pixels, optionally running upwards in memory.
struct FloatImage {
    std::vector<float> data;
    BlurImage image;
    std::int64_t stride;  // floats per row

    FloatImage(Rect bounds, std::int64_t pad = 0, bool bottomUp = false) {
        const std::int64_t w = rectWidth(bounds), h = rectHeight(bounds);
        stride = 4 * w + pad;
        data.assign(std::size_t(stride * (h > 0 ? h : 1)), -7.0f);
        image.bounds = bounds;
        image.rowBytes = (bottomUp ? -stride : stride) * std::int64_t(sizeof(float));
        image.first = reinterpret_cast<std::uint8_t*>(data.data() + (bottomUp ? (h - 1) * stride : 0));
    }
    float* at(std::int64_t x, std::int64_t y) {
        return reinterpret_cast<float*>(image.first + (y - image.bounds.y0) * image.rowBytes) +
               4 * (x - image.bounds.x0);
    }
    void fillRandom(std::mt19937& rng) {
        for (std::int64_t y = image.bounds.y0; y < image.bounds.y1; ++y)
            for (std::int64_t x = image.bounds.x0; x < image.bounds.x1; ++x)
                for (int c = 0; c < 4; ++c) at(x, y)[c] = std::uniform_real_distribution<float>(0, 1)(rng);
    }
};

BlurPass floatPass(FloatImage& src, FloatImage& dst, const RecursiveGaussCoefficients& k, IsaLevel level) {
    BlurPass p;
    p.level = level;
    p.type = SampleType::F32;
    p.coefficients = &k;
    p.source = src.image;
    p.destination = dst.image;
    return p;
}

TEST(BlurPasses, ProgressAfterLinesWhoseOwnCoordinateIsAMultipleOf32) {
    const RecursiveGaussCoefficients k(0, 1.0);
    FloatImage src({0, 0, 8, 110}), dst({0, 10, 8, 100});
    BlurPass p = floatPass(src, dst, k, IsaLevel::Portable);
    p.progressTotal = 90 + 8;
    std::vector<double> scratch(blurScratchCount(p, false));
    Reports rows;
    blurRowBand(p, 0, 1, scratch, rows);
    EXPECT_EQ(rows.seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{22, 98}, {54, 98}, {86, 98}}));

    // Columns: counted on from the source's height.
    FloatImage wideSrc({-40, 0, 100, 6}), wideDst({-40, 0, 100, 6});
    BlurPass v = floatPass(wideSrc, wideDst, k, IsaLevel::Portable);
    v.progressBase = 6;
    v.progressTotal = 6 + 140;
    std::vector<double> columnScratch(blurScratchCount(v, true));
    Reports columns;
    blurColumnBand(v, 0, 1, columnScratch, columns);
    EXPECT_EQ(columns.seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                {6 + 8, 146}, {6 + 40, 146}, {6 + 72, 146}, {6 + 104, 146}, {6 + 136, 146}}));
}

// Only the stretch of a destination line that the source line covers is
// filtered (from the clipped source line); the rest is written as zero.
TEST(BlurPasses, LinesReachingPastTheSourceAreClearedThere) {
    std::mt19937 rng(3);
    const RecursiveGaussCoefficients k(0, 2.0);
    for (IsaLevel level : {IsaLevel::Portable, IsaLevel::SSE2}) {
        for (bool vertical : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "vertical " << vertical << " sse2 " << (level == IsaLevel::SSE2));
            FloatImage src({5, 3, 25, 19}, 3, true);
            src.fillRandom(rng);
            FloatImage dst({0, 0, 30, 24}, 1);
            BlurPass p = floatPass(src, dst, k, level);
            std::vector<double> scratch(blurScratchCount(p, vertical));
            Progress quiet;
            for (std::uint64_t i = 0; i < 3; ++i) {
                if (vertical)
                    blurColumnBand(p, i, 3, scratch, quiet);
                else
                    blurRowBand(p, i, 3, scratch, quiet);
            }
            // The expected line: the line filter over the whole source line.
            for (std::int64_t y = 0; y < 24; ++y) {
                for (std::int64_t x = 0; x < 30; ++x) {
                    const bool inside = x >= 5 && x < 25 && y >= 3 && y < 19;
                    if (!inside) {
                        for (int c = 0; c < 4; ++c) ASSERT_EQ(dst.at(x, y)[c], 0.0f) << x << "," << y;
                    }
                }
            }
            const std::int64_t lines = vertical ? 20 : 16, length = vertical ? 16 : 20;
            for (std::int64_t n = 0; n < lines; ++n) {
                std::vector<float> out(std::size_t(4 * length));
                GaussLine g;
                g.source = vertical ? src.at(5 + n, 3) : src.at(5, 3 + n);
                g.destination = out.data();
                g.scratch = scratch;
                g.type = SampleType::F32;
                g.sourceLength = g.destinationLength = length;
                g.sourceStride = vertical ? src.image.rowBytes / 4 : 4;
                g.destinationStride = 4;
                recursiveGaussPixelLine(level, g, k);
                for (std::int64_t t = 0; t < length; ++t)
                    for (int c = 0; c < 4; ++c) {
                        const float got = vertical ? dst.at(5 + n, 3 + t)[c] : dst.at(5 + t, 3 + n)[c];
                        ASSERT_EQ(got, out[std::size_t(4 * t + c)]) << n << " " << t;
                    }
            }
        }
    }
}

TEST(BlurPasses, SourceWithoutPixelsClearsTheDestination) {
    const RecursiveGaussCoefficients k(0, 2.0);
    FloatImage dst({0, 0, 6, 5});
    for (Rect empty : {Rect{40, 0, 50, 5}, Rect{0, 9, 6, 9}, kEmptyRect}) {
        BlurPass p;
        p.type = SampleType::F32;
        p.coefficients = &k;
        p.source.bounds = empty;  // no pixels: never read
        p.destination = dst.image;
        Progress quiet;
        std::fill(dst.data.begin(), dst.data.end(), 5.0f);
        blurRowBand(p, 0, 1, {}, quiet);
        for (float v : dst.data) ASSERT_EQ(v, 0.0f);
        std::fill(dst.data.begin(), dst.data.end(), 5.0f);
        blurColumnBand(p, 0, 1, {}, quiet);
        for (float v : dst.data) ASSERT_EQ(v, 0.0f);
    }
}

TEST(BlurPasses, ColumnsNeedWholeSamplesPerRow) {
    BlurImage image;
    image.bounds = {0, 0, 4, 4};
    image.rowBytes = 66;
    EXPECT_THROW(checkBlurRowBytes(image, SampleType::F32, "the output's"), OV::Exception);
    EXPECT_NO_THROW(checkBlurRowBytes(image, SampleType::U16, "the output's"));
    image.rowBytes = -68;
    EXPECT_NO_THROW(checkBlurRowBytes(image, SampleType::F32, "the output's"));
}

}  // namespace
}  // namespace OV::Image::test
