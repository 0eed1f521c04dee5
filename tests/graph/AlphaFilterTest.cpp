// Premultiply and unmultiply: the pixel formulas over every 8-bit pair, the
// worked examples, float edge values, the band split, worker counts,
// in-place rendering, smaller inputs and refused formats.
#include <cmath>
#include <cstring>
#include <limits>

#include "GraphTestSupport.h"
#include "image/AlphaRows.h"

namespace graphtest {
namespace {

using OV::Image::AlphaOperation;
using OV::Image::PixelType;
using Leaf = OV::Image::FilterLayer<Host>;
using Premult = OV::Image::PremultAlphaFilter<Host>;
using Unmult = OV::Image::UnmultAlphaFilter<Host>;

// The formulas in single precision, stores saturating.
std::uint8_t premultModel(std::uint8_t c, std::uint8_t alpha) {
    // Alpha is scaled to 0..1 and the product is rounded by adding 0.5 and truncating. Since c * a
    // never exceeds 255 here, no clamp is needed. For example, c = 255 and alpha = 128 gives a =
    // 0.50196 and v = 128.0, so the result is 128.
    const float a = float(alpha) / 255.0f;
    const float v = float(c) * a;
    return std::uint8_t(int(v + 0.5f));
}
// This is the reference for unmultiply: multiply by the reciprocal of the scaled alpha, round half
// up, and saturate at 255 so that colours above their alpha cannot wrap.
std::uint8_t unmultModel(std::uint8_t c, std::uint8_t alpha) {
    const float a = float(alpha) / 255.0f;
    // A zero alpha divides by one, so the colour comes through unchanged, as the {9, 200, 77, 0}
    // case expects.
    const float r = a > 0.0f ? 1.0f / a : 1.0f;
    const float v = float(c) * r;
    const int t = int(v + 0.5f);
    // For c = 200 and alpha = 100, r = 2.55 and v + 0.5 = 510.5, so t = 510 is clamped to 255.
    return std::uint8_t(t > 255 ? 255 : t);
}

// ---- single pixels: the worked examples ----

TEST(AlphaPixels, EightBitExamplesInBothLayouts) {
    // Each case is written in RGBA order and then remapped to each layout inside the loop.
    struct Case {
        AlphaOperation op;
        std::uint8_t in[4], out[4];  // R, G, B, A
    };
    const Case cases[] = {
        {AlphaOperation::Premultiply, {255, 128, 1, 128}, {128, 64, 1, 128}},
        {AlphaOperation::Premultiply, {200, 255, 0, 0}, {0, 0, 0, 0}},
        {AlphaOperation::Premultiply, {200, 255, 9, 255}, {200, 255, 9, 255}},
        {AlphaOperation::Unmultiply, {9, 200, 77, 0}, {9, 200, 77, 0}},
        {AlphaOperation::Unmultiply, {64, 64, 64, 128}, {127, 127, 127, 128}},
        {AlphaOperation::Unmultiply, {128, 128, 128, 128}, {255, 255, 255, 128}},
        // A colour above its alpha: 510.5 saturates at 255 (never wraps to 254).
        {AlphaOperation::Unmultiply, {200, 100, 0, 100}, {255, 255, 0, 100}},
    };
    for (const Case& c : cases) {
        // These are the two alpha positions the 8-bit pixel functions are tried with: sample 3 for
        // RGBA and sample 0 for ARGB.
        for (const int alpha : {3, 0}) {
            // RGBA keeps sample 3 as alpha; ARGB keeps sample 0.
            std::uint8_t px[4], want[4];
            for (int i = 0; i < 3; ++i) {
                // With alpha first, every colour channel moves up one sample. Alpha at 3 leaves
                // the indices as written.
                px[alpha == 3 ? i : i + 1] = c.in[i];
                want[alpha == 3 ? i : i + 1] = c.out[i];
            }
            px[alpha] = c.in[3];
            want[alpha] = c.out[3];
            std::uint8_t got[4];
            (c.op == AlphaOperation::Premultiply ? OV::Image::premultiplyPixelU8
                                                 : OV::Image::unmultiplyPixelU8)(px, got, alpha);
            // All four bytes are compared, so an alpha that changes or a colour in the wrong slot
            // both fail.
            EXPECT_EQ(std::memcmp(got, want, 4), 0) << int(c.in[0]) << " alpha at " << alpha;
        }
    }
}

TEST(AlphaPixels, FloatEdgeValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        AlphaOperation op;
        float in[4], out[4];  // R, G, B, A
    };
    // A negative alpha is still multiplied through, so 0.5 * -2 gives -1. Unmultiply leaves the
    // pixel untouched for zero, negative and NaN alpha, and keeps colours above 1 such as 6.0.
    const Case cases[] = {
        {AlphaOperation::Premultiply, {2.0f, -1.0f, 0.5f, 0.5f}, {1.0f, -0.5f, 0.25f, 0.5f}},
        {AlphaOperation::Premultiply, {0.5f, 1.0f, 0.25f, -2.0f}, {-1.0f, -2.0f, -0.5f, -2.0f}},
        {AlphaOperation::Unmultiply, {0.25f, 0.5f, 3.0f, 0.5f}, {0.5f, 1.0f, 6.0f, 0.5f}},
        {AlphaOperation::Unmultiply, {0.25f, -0.5f, 3.0f, 0.0f}, {0.25f, -0.5f, 3.0f, 0.0f}},
        {AlphaOperation::Unmultiply, {0.25f, -0.5f, 3.0f, -1.0f}, {0.25f, -0.5f, 3.0f, -1.0f}},
        {AlphaOperation::Unmultiply, {0.25f, -0.5f, 3.0f, nan}, {0.25f, -0.5f, 3.0f, nan}},
    };
    for (const Case& c : cases)
        for (const int alpha : {3, 0}) {
            float px[4], want[4], got[4];
            for (int i = 0; i < 3; ++i) {
                px[alpha == 3 ? i : i + 1] = c.in[i];
                want[alpha == 3 ? i : i + 1] = c.out[i];
            }
            px[alpha] = c.in[3];
            want[alpha] = c.out[3];
            (c.op == AlphaOperation::Premultiply ? OV::Image::premultiplyPixelF32
                                                 : OV::Image::unmultiplyPixelF32)(px, got, alpha);
            for (int i = 0; i < 4; ++i) {
                // NaN never compares equal to itself, so a NaN expectation is checked with isnan
                // instead.
                if (std::isnan(want[i]))
                    EXPECT_TRUE(std::isnan(got[i]));
                else
                    EXPECT_EQ(got[i], want[i]) << "sample " << i << " alpha at " << alpha;
            }
        }
    // Premultiplying by a NaN alpha spreads it; nothing is clamped.
    float px[4] = {0.5f, 0.5f, 0.5f, nan}, got[4];
    // Only the red sample is checked; the point is that a NaN alpha reaches the colours rather
    // than being replaced.
    OV::Image::premultiplyPixelF32(px, got, 3);
    EXPECT_TRUE(std::isnan(got[0]));
}

// ---- rows ----

struct Recorder : OV::Image::Progress {
    // Every (done, total) pair is kept in call order, so tests can compare the whole sequence.
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    void update(std::int64_t done, std::int64_t total) override { reports.push_back({done, total}); }
};

// The offset lets a view start at an odd byte inside the buffer, so pixel addresses end up
// unaligned.
OV::Image::ImageView viewOf(std::vector<std::uint8_t>& buffer, const Rect& bounds, std::int64_t rowBytes,
                            std::size_t offset = 0) {
    OV::Image::ImageView v;
    v.bounds = bounds;
    v.pixels = buffer.data() + offset;
    v.rowBytes = rowBytes;
    return v;
}

TEST(AlphaRows, InPlaceEqualsOutOfPlaceAndProgressEvery32Rows) {
    // This rectangle is 17 pixels wide (-3 to 14) and 40 rows tall (5 to 45), matching the 17 * px
    // row payload and the 40-row loops below.
    const Rect area{-3, 5, 14, 45};
    for (const PixelType type : {PixelType::RGBA_U8, PixelType::ARGB_U8, PixelType::RGBA_F32, PixelType::ARGB_F32})
        for (const AlphaOperation op : {AlphaOperation::Premultiply, AlphaOperation::Unmultiply}) {
            const std::size_t px = OV::Image::pixelSize(type);
            // Three padding bytes per row keep every row start off any natural alignment and give
            // bytes that the compare below ignores.
            const std::int64_t rowBytes = std::int64_t(17 * px + 3);  // odd: unaligned rows
            // The extra byte makes room for the one-byte offset the views use.
            std::vector<std::uint8_t> source(std::size_t(rowBytes) * 40 + 1);
            std::uint32_t seed = 7;
            for (std::size_t i = 0; i < source.size(); ++i) {
                // This linear congruential step fills the buffer with repeatable pseudo-random
                // bytes from a fixed seed.
                seed = seed * 1103515245u + 12345u;
                source[i] = std::uint8_t(seed >> 16);
            }
            // Float layouts get their samples rewritten, starting at byte 1 to line up with the
            // views. Each signed byte over 64 lands in -2..1.98, which is finite and includes zero
            // and negative alphas.
            if (px == 16)  // finite floats, some alphas zero or negative
                for (std::size_t i = 1; i + 4 <= source.size(); i += 4) {
                    const float f = float(std::int8_t(source[i])) / 64.0f;
                    std::memcpy(&source[i], &f, 4);
                }
            // One copy is transformed in place while the other receives the output of a pass over
            // the untouched source.
            std::vector<std::uint8_t> inPlace = source, separate(source.size(), 0);
            Recorder progress, ignored;
            // The destination and source views alias the same bytes, which exercises the in-place
            // path.
            OV::Image::alphaRows(op, type, viewOf(inPlace, area, rowBytes, 1), viewOf(inPlace, area, rowBytes, 1),
                                 area, progress);
            OV::Image::alphaRows(op, type, viewOf(separate, area, rowBytes, 1), viewOf(source, area, rowBytes, 1),
                                 area, ignored);
            // Only each row's 17 * px pixel bytes are compared; the padding is not part of the
            // contract.
            for (std::int64_t row = 0; row < 40; ++row) {
                const std::size_t at = std::size_t(1 + row * rowBytes);
                ASSERT_EQ(std::memcmp(inPlace.data() + at, separate.data() + at, 17 * px), 0) << "row " << row;
            }
            // For 40 rows, progress is expected at row 0 and row 32, always with the total of 40
            // and no final report.
            const std::vector<std::pair<std::int64_t, std::int64_t>> twice{{0, 40}, {32, 40}};
            EXPECT_EQ(progress.reports, twice);
        }
}

TEST(AlphaRows, BandBeyondASmallerSourceReadsZero) {
    // Source 3 x 2 at (1, 1); the band covers 6 x 5 from (0, 0).
    std::vector<std::uint8_t> src(3 * 4 * 2, 200), dst(6 * 4 * 5, 0x5A);
    // The source covers x 1..4 and y 1..3 with tight 12-byte rows. The destination is 6 by 5 with
    // 24-byte rows, prefilled with 0x5A so untouched bytes stand out.
    OV::Image::ImageView s = viewOf(src, Rect{1, 1, 4, 3}, 12), d = viewOf(dst, Rect{0, 0, 6, 5}, 24);
    Recorder progress;
    OV::Image::alphaRows(AlphaOperation::Unmultiply, PixelType::RGBA_U8, d, s, Rect{0, 0, 6, 5}, progress);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // These are the destination pixels that fall under the source's bounds.
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            // 200 over alpha 200 unmultiplies to 255.
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(dst[std::size_t(y * 24 + x * 4 + i)], !inside ? 0 : i == 3 ? 200 : 255) << x << "," << y;
        }
    Recorder none;
    // A band with zero width must produce no progress reports.
    OV::Image::alphaRows(AlphaOperation::Premultiply, PixelType::RGBA_U8, d, s, Rect{2, 2, 2, 4}, none);
    EXPECT_TRUE(none.reports.empty());
    // BGRA_U8 is not handled by alphaRows and must throw invalid_argument.
    EXPECT_THROW(OV::Image::alphaRows(AlphaOperation::Premultiply, PixelType::BGRA_U8, d, s, Rect{0, 0, 1, 1}, none),
                 std::invalid_argument);
}

TEST(AlphaBands, RowsSplitEvenlyInOrder) {
    // The helper checks that bands tile the bounds: each starts where the previous one ended,
    // keeps the full width, and the last one ends at y1.
    const auto heights = [](Rect bounds, std::uint64_t n) {
        std::vector<std::int32_t> h;
        std::int32_t next = bounds.y0;
        for (std::uint64_t i = 0; i < n; ++i) {
            const Rect band = OV::Image::Filter<Host>::bandOf(bounds, i, n);
            EXPECT_EQ(band.y0, next);
            EXPECT_EQ(band.x0, bounds.x0);
            EXPECT_EQ(band.x1, bounds.x1);
            next = band.y1;
            h.push_back(band.y1 - band.y0);
        }
        EXPECT_EQ(next, bounds.y1);
        return h;
    };
    // Ten rows over four bands gives boundaries 0, 2, 5, 7, 10, consistent with y0 + floor(i *
    // height / n).
    EXPECT_EQ(heights(Rect{0, 0, 5, 10}, 4), (std::vector<std::int32_t>{2, 3, 2, 3}));
    // Three rows over five bands allows empty bands. The boundaries -7, -7, -6, -6, -5, -4 also
    // hold for a negative y0.
    EXPECT_EQ(heights(Rect{0, -7, 5, -4}, 5), (std::vector<std::int32_t>{0, 1, 0, 1, 1}));
    // A single band is the whole one-row rectangle.
    EXPECT_EQ(heights(Rect{2, 100, 3, 101}, 1), (std::vector<std::int32_t>{1}));
}

// ---- through the graph ----

using AlphaGraph = HostFixture;

// Renders leaf -> filter into a new host bitmap like the input.
template <class F>
void renderAlpha(Host& host, Layer& in, Layer& out) {
    // The graph is a leaf that reads the input layer, then filter F. It is run into out, which the
    // caller sizes and formats.
    Graph g;
    auto* leaf = g.add<Leaf>(&in);
    auto* f = g.add<F>(leaf);
    OV::Image::runGraph<Host>(f, host, out);
}

TEST_F(AlphaGraph, ExhaustiveEightBitTablesInBothLayouts) {
    // Code 0 puts alpha at sample 3 and code 2 puts it at sample 0, as the assert below checks.
    for (const std::uint64_t code : {std::uint64_t(0), std::uint64_t(2)}) {
        auto input = bitmap(256, 256, 8, code);
        Layer in(&host, input.get());
        int order[4];
        // order[c] is the sample index holding channel c, with index 3 meaning alpha.
        ASSERT_TRUE(layerChannelPermutation(in, order));
        const int alpha = order[3];
        ASSERT_EQ(alpha, code == 0 ? 3 : 0);
        // Colour x in red, 255 - x in green, 7x in blue; alpha y.
        input->fill([&](std::uint64_t x, std::uint64_t y, std::uint64_t b) {
            const int sample = int(b);
            if (sample == order[3]) return std::uint8_t(y);
            if (sample == order[0]) return std::uint8_t(x);
            if (sample == order[1]) return std::uint8_t(255 - x);
            return std::uint8_t(x * 7);
        });
        for (const bool premultiply : {true, false}) {
            auto target = bitmap(256, 256, 8, code);
            Layer out(&host, target.get());
            if (premultiply)
                renderAlpha<Premult>(host, in, out);
            else
                renderAlpha<Unmult>(host, in, out);
            const auto model = premultiply ? premultModel : unmultModel;
            for (std::int32_t y = 0; y < 256; ++y)
                for (std::int32_t x = 0; x < 256; ++x) {
                    const auto* s = static_cast<const std::uint8_t*>(pixelAddress(in, x, y));
                    const auto* d = static_cast<const std::uint8_t*>(pixelAddress(out, x, y));
                    for (int i = 0; i < 4; ++i) {
                        // Alpha must be copied exactly. Each colour must match the
                        // single-precision model bit for bit.
                        const std::uint8_t want = i == alpha ? s[i] : model(s[i], s[alpha]);
                        ASSERT_EQ(d[i], want) << (premultiply ? "premultiply" : "unmultiply") << " code " << code
                                              << " at " << x << "," << y << " sample " << i;
                    }
                }
        }
    }
}

TEST_F(AlphaGraph, FloatLayoutsKeepAlphaWhereItIs) {
    for (const std::uint64_t code : {std::uint64_t(0), std::uint64_t(2)}) {
        // This is a 3 by 2 bitmap with 32-bit float samples.
        auto input = bitmap(3, 2, 32, code);
        Layer in(&host, input.get());
        int order[4];
        ASSERT_TRUE(layerChannelPermutation(in, order));
        const float px[4] = {0.5f, 0.25f, 2.0f, 0.5f};  // R, G, B, A
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < 3; ++x) {
                auto* p = static_cast<std::uint8_t*>(pixelAddress(in, x, y));
                // Each channel value is stored as four bytes at its layout's sample position.
                for (int c = 0; c < 4; ++c) std::memcpy(p + 4 * order[c], &px[c], 4);
            }
        auto target = bitmap(3, 2, 32, code);
        Layer out(&host, target.get());
        renderAlpha<Unmult>(host, in, out);
        // Halving alpha doubles the colours: 0.5 becomes 1, 0.25 becomes 0.5 and 2 becomes 4. Only
        // the last pixel, (2, 1), is read back.
        const float want[4] = {1.0f, 0.5f, 4.0f, 0.5f};
        for (int c = 0; c < 4; ++c) {
            float got;
            std::memcpy(&got, static_cast<std::uint8_t*>(pixelAddress(out, 2, 1)) + 4 * order[c], 4);
            EXPECT_EQ(got, want[c]) << "channel " << c << " code " << code;
        }
    }
}

TEST_F(AlphaGraph, SameOutputForEveryWorkerCount) {
    // Odd sizes keep rows from splitting evenly among most worker counts. Alpha varies with both x
    // and y.
    auto input = bitmap(37, 53, 8, 0, [](std::uint64_t x, std::uint64_t y, std::uint64_t b) {
        return std::uint8_t(b == 3 ? (x * 11 + y) % 256 : (x * 3 + y * 5 + b) % 256);
    });
    Layer in(&host, input.get());
    std::vector<std::uint8_t> first;
    for (const std::uint64_t workers : {1, 2, 3, 7, 16}) {
        // The worker count forced on the host changes the band split for each render.
        host.threadCountOverride = workers;
        auto target = bitmap(37, 53);
        Layer out(&host, target.get());
        const std::uint64_t dispatches = ref.dispatches();
        renderAlpha<Unmult>(host, in, out);
        // Each render must cost exactly one dispatch, however many workers there are.
        EXPECT_EQ(ref.dispatches(), dispatches + 1);
        std::vector<std::uint8_t> bytes;
        // Only 37 * 4 pixel bytes are copied from each row, so any row padding is left out of the
        // comparison.
        for (std::uint64_t y = 0; y < 53; ++y) bytes.insert(bytes.end(), target->row(y), target->row(y) + 37 * 4);
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << workers << " workers";
    }
}

TEST_F(AlphaGraph, SmallerInputReadsZeroBeyondIt) {
    // A 3 by 4 input of all 90s is rendered into an 8 by 6 target prefilled with 0xEE.
    auto input = bitmap(3, 4, 8, 0, [](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(90); });
    auto target = bitmap(8, 6, 8, 0, [](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(0xEE); });
    Layer in(&host, input.get());
    Layer out(&host, target.get());
    renderAlpha<Premult>(host, in, out);
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 8; ++x) {
            const auto* d = static_cast<const std::uint8_t*>(pixelAddress(out, x, y));
            // Inside the input, 90 premultiplied by alpha 90 is 90 * 90 / 255 = 31.76, which
            // rounds to 32. Outside it, everything must become 0.
            const std::uint8_t colour = x < 3 && y < 4 ? premultModel(90, 90) : 0;
            const std::uint8_t alpha = x < 3 && y < 4 ? 90 : 0;
            EXPECT_EQ(d[0], colour);
            EXPECT_EQ(d[3], alpha);
        }
}

TEST_F(AlphaGraph, FormatsWithoutALoopAreRefused) {
    struct Case {
        std::uint64_t inDepth, inCode, outDepth, outCode;
    };
    // Each case pairs an input and an output format that the filter has no direct pixel loop for.
    const Case cases[] = {
        {16, 0, 16, 0},  // half-float output
        {8, 0, 32, 0},   // input depth differs from the output's
        {8, 7, 8, 7},    // unknown channel order
        {8, 2, 8, 0},    // the two layouts differ
    };
    for (const Case& c : cases) {
        auto input = bitmap(4, 4, c.inDepth, c.inCode);
        auto target = bitmap(4, 4, c.outDepth, c.outCode,
                             [](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(0x11); });
        Layer in(&host, input.get());
        Layer out(&host, target.get());
        Graph g;
        auto* leaf = g.add<Leaf>(&in);
        auto* un = g.add<Unmult>(leaf);
        // A format that needs a copy first would fail there; the filter must fail too.
        try {
            // Either exception type counts as a refusal; rendering without one is a failure.
            OV::Image::runGraph<Host>(un, host, out);
            ADD_FAILURE() << "rendered depth " << c.outDepth << " code " << c.outCode;
        } catch (const OV::Exception&) {
        } catch (const std::invalid_argument&) {
        }
        // A byte in the last row still holding the 0x11 fill shows that nothing was written before
        // the refusal.
        EXPECT_EQ(target->row(3)[15], 0x11);  // nothing written
    }
}

}  // namespace
}  // namespace graphtest
