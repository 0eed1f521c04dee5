// The colour nodes' band renders through the reference host: the pixel type
// a band is rendered in, formats without a loop, pixel results of both
// kinds and of the value-scaling HSV node, bands past the input, rendering
// in place, progress, thread counts and cancel.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "OVCommon/OVBase/Layer.h"
#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "image/color/ColorRender.h"
#include "tests/color/ColorFilterTestSupport.h"

namespace colourtest {
namespace {

using OV::Image::ColourLayerFormat;
using OV::Image::PixelType;
using Layer = OV::Host::FxPlug::Layer;

// ---- pixel type of a band ----

ColourLayerFormat format(std::uint64_t depth, int red, bool empty = false) {
    ColourLayerFormat f;
    f.depth = depth;
    f.orderKnown = red >= 0;
    f.redPosition = red;
    f.hasPixels = !empty;
    f.empty = empty;
    return f;
}

// Each depth and red position maps to one pixel type: depth 8 or 32 picks the sample size, and red
// at 0 or 1 picks RGBA or ARGB. The second check pairs the output with an empty input of depth 0
// and unknown order, and the output's type must still come back.
TEST(ColourPixelType, ChosenByOutputDepthAndOrder) {
    struct Case {
        std::uint64_t depth;
        int red;
        PixelType type;
    };
    const Case cases[] = {
        {8, 0, PixelType::RGBA_U8},
        {8, 1, PixelType::ARGB_U8},
        {32, 0, PixelType::RGBA_F32},
        {32, 1, PixelType::ARGB_F32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OV::Image::colourPixelType(format(c.depth, c.red), format(c.depth, c.red), "balance"), c.type);
        // An input without pixels (empty bounds) reads as transparent, whatever it says.
        EXPECT_EQ(OV::Image::colourPixelType(format(c.depth, c.red), format(0, -1, true), "balance"), c.type);
    }
}

// Every message is the node name given as the third argument, then ": ", then the reason. The
// cases also show the order of the checks. "no image" (output depth 0, input depth 8) is refused
// for the output's depth, not for the depths differing. An unknown input order is reported as
// differing, not as unsupported.
TEST(ColourPixelType, RefusesWhatNoLoopRenders) {
    struct Case {
        const char* why;
        ColourLayerFormat output, input;
        const char* text;
    };
    // noPixels keeps depth 8 and a known order but clears only hasPixels, not empty. That makes it
    // unlike the empty input accepted above, and it must be refused both as output and as input.
    ColourLayerFormat noPixels = format(8, 0);
    noPixels.hasPixels = false;
    const Case cases[] = {
        {"16-bit output", format(16, 0), format(16, 0), "HSVCC: no colour loop for an output of depth 16"},
        {"no image", format(0, 0), format(8, 0), "HSVCC: no colour loop for an output of depth 0"},
        {"unknown order", format(8, -1), format(8, 0), "HSVCC: the output's channel order is not supported"},
        {"input depth", format(8, 0), format(32, 0), "HSVCC: the input's depth differs from the output's"},
        {"input order", format(32, 0), format(32, 1), "HSVCC: the input's channel order differs from the output's"},
        {"input order unknown", format(32, 1), format(32, -1),
         "HSVCC: the input's channel order differs from the output's"},
        {"input without pixels", format(8, 0), noPixels, "HSVCC: the input has no pixels in memory"},
        {"output without pixels", noPixels, format(8, 0), "HSVCC: the output has no pixels in memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // try/catch is used instead of EXPECT_THROW so the message text can be compared; reaching
        // ADD_FAILURE means the formats were accepted.
        try {
            OV::Image::colourPixelType(c.output, c.input, "HSVCC");
            ADD_FAILURE() << "accepted";
        } catch (const OV::Exception& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// ---- progress of one band ----

struct Recorder : OV::Image::Progress {
    // Keeps every (done, total) pair in call order, so a test compares the whole sequence at once.
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    void update(std::int64_t done, std::int64_t total) override { calls.emplace_back(done, total); }
};

// A band of 70 rows gives reports with done 0, 32 and 64, each against total 70, and none at 70.
// Both kinds of node must report the same sequence.
TEST(ColourBand, ReportsAfterEveryThirtySecondRowButNeverTheLast) {
    std::vector<std::uint8_t> pixels(5 * 70 * 4, 100);
    OV::Image::ImageView view;
    view.bounds = Rect{0, 0, 5, 70};
    view.pixels = pixels.data();
    // rowBytes equals 5 pixels of 4 bytes, so the rows are packed with no padding.
    view.rowBytes = 5 * 4;
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected{{0, 70}, {32, 70}, {64, 70}};
    Recorder balance;
    // The same view is both destination and source here, so the band is rendered in place.
    OV::Image::renderBalance(PixelType::RGBA_U8, view, view, view.bounds, balance, true, 1.0f, {1.5f, 0.0f});
    EXPECT_EQ(balance.calls, expected);
    Recorder hsv;
    OV::Image::renderHsvcc(PixelType::RGBA_U8, view, view, view.bounds, hsv, {0.25f, 0.5f, 1.0f});
    EXPECT_EQ(hsv.calls, expected);
    Recorder none;
    // Rect{0, 5, 5, 5} starts and ends at row 5, so the band has no rows and the progress is never
    // called.
    OV::Image::renderHsvcc(PixelType::RGBA_U8, view, view, Rect{0, 5, 5, 5}, none, {0.25f, 0.5f, 1.0f});
    EXPECT_TRUE(none.calls.empty());
}

// A band that reaches outside its source reports against its own rows, and
// a band without any source pixels still reports, so it can be cancelled.
TEST(ColourBand, BandsOutsideTheSourceReportTheirOwnRows) {
    std::vector<std::uint8_t> pixels(5 * 70 * 4, 100), out(pixels.size(), 0);
    OV::Image::ImageView dst;
    dst.bounds = Rect{0, 0, 5, 70};
    dst.pixels = out.data();
    dst.rowBytes = 5 * 4;
    OV::Image::ImageView partial = dst, beside = dst;
    // Bounds are half-open: rows 10 to 69. The pointer is advanced by ten packed rows of 5 * 4
    // bytes so that it addresses row 10.
    partial.bounds = Rect{0, 10, 5, 70};  // rows 10 to 69
    partial.pixels = pixels.data() + 10 * 5 * 4;
    // Columns 5 to 8 lie wholly right of the band's columns 0 to 4, so no source pixel falls
    // inside the band.
    beside.bounds = Rect{5, 0, 9, 70};  // no pixel inside the band
    beside.pixels = pixels.data();
    // These are the same three reports as for a full source: the count follows the band's 70 rows,
    // not the source's 60 or 0 rows.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected{{0, 70}, {32, 70}, {64, 70}};
    for (const OV::Image::ImageView& src : {partial, beside}) {
        SCOPED_TRACE(src.bounds.x0 == 0 ? "source rows 10 to 69" : "source beside the band");
        Recorder balance;
        OV::Image::renderBalance(PixelType::RGBA_U8, dst, src, dst.bounds, balance, true, 1.0f, {1.5f, 0.0f});
        EXPECT_EQ(balance.calls, expected);
        Recorder hsv;
        OV::Image::renderHsvcc(PixelType::RGBA_U8, dst, src, dst.bounds, hsv, {0.25f, 0.5f, 1.0f});
        EXPECT_EQ(hsv.calls, expected);
        // Throws at the first report. Since even the band with no source pixels reports, both
        // renders must end in OV::Interrupted.
        struct Cancel : OV::Image::Progress {
            void update(std::int64_t, std::int64_t) override { throw OV::Interrupted(); }
        } cancel;
        EXPECT_THROW(
            OV::Image::renderBalance(PixelType::RGBA_U8, dst, src, dst.bounds, cancel, true, 1.0f, {1.5f, 0.0f}),
            OV::Interrupted);
        EXPECT_THROW(OV::Image::renderHsvcc(PixelType::RGBA_U8, dst, src, dst.bounds, cancel, {0.25f, 0.5f, 1.0f}),
                     OV::Interrupted);
    }
}

// ---- through the host ----

// Host bitmaps in the two sample sizes; channel order words 0 (RGBA) and 4 (ARGB).
constexpr std::uint64_t kRGBA = 0;
constexpr std::uint64_t kARGB = 4;

// Each test runs on four cores of the reference host. TearDown checks the host's memory record
// after every test, so a render that leaks or wrongly frees a host buffer fails even when its
// pixels are right.
class ColourRender : public ::testing::Test {
protected:
    void SetUp() override { ref.setNumberOfCores(4); }
    void TearDown() override {
        EXPECT_EQ(ref.memory().leakReport(), "");
        EXPECT_EQ(ref.memory().badFrees(), 0u);
    }

    // Makes a top-left-origin bitmap and fills each byte from its x, y and channel index, so
    // neighbouring pixels and channels differ. The null check returns an empty reference when the
    // layout cannot be made.
    FxRef<RefHost::HostBitmap> bitmap(std::uint64_t w, std::uint64_t h, std::uint64_t depth, std::uint64_t order) {
        RefHost::BitmapSpec layout;
        layout.width = w;
        layout.height = h;
        layout.depth = depth;
        layout.channelOrder = order;
        layout.origin = kFxImageOriginTopLeft;
        auto b = RefHost::HostBitmap::make(layout);
        if (b) b->fill([](std::uint64_t x, std::uint64_t y, std::uint64_t i) {
            return std::uint8_t((x * 37 + y * 101 + i * 59 + (x * y) % 7) & 0xFF);
        });
        return b;
    }
    // Float samples in [0, 1.5] instead of random bytes (the vector rows set
    // negative float alpha to 0, the portable rows keep it: not compared here).
    FxRef<RefHost::HostBitmap> floatBitmap(std::uint64_t w, std::uint64_t h, std::uint64_t order) {
        // The byte fill from bitmap() is overwritten: the numerator runs from 0 to 150, so every
        // sample lands in [0, 1.5].
        auto b = bitmap(w, h, 32, order);
        for (std::uint64_t y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<float*>(b->row(y));
            for (std::uint64_t i = 0; i < w * 4; ++i)
                row[i] = float((i * 13 + y * 29 + (i * y) % 11) % 151) / 100.0f;
        }
        return b;
    }

    // Only packedRowBytes of each row are taken, so any padding the host leaves after a row's
    // pixels never enters a comparison.
    static std::vector<std::uint8_t> bytesOf(const RefHost::HostBitmap& b) {
        std::vector<std::uint8_t> out;
        for (std::uint64_t y = 0; y < b.height(); ++y) out.insert(out.end(), b.row(y), b.row(y) + b.packedRowBytes());
        return out;
    }
    template <class T>
    static T* pixel(const RefHost::HostBitmap& b, std::uint64_t x, std::uint64_t y) {
        // x * 4 elements of T into row y, since both sample sizes carry four channels per pixel.
        return reinterpret_cast<T*>(b.row(y)) + x * 4;
    }

    // Renders `node` from `in` into `out` as the graph's processing step does.
    void process(Node* node, Layer& out, Layer& in) {
        // A single-input list. Passing the same Layer as out and in renders in place.
        Layer* inputs[] = {&in};
        node->processCPU(host, out, inputs);
    }

    RefHost::ReferenceHost ref;
    Host host{&ref, nullptr};
    Graph g;
};

TEST_F(ColourRender, LayersNameTheirOrders) {
    auto b8 = bitmap(1, 1, 8, kRGBA), a8 = bitmap(1, 1, 8, kARGB), b32 = bitmap(1, 1, 32, kRGBA);
    Layer rgba(&host, b8.get()), argb(&host, a8.get()), rgbaF(&host, b32.get());
    // The pixel type comes from the bitmap's depth and channel order word through the Layer; the
    // input is passed by pointer.
    EXPECT_EQ(OV::Image::colourPixelType(rgba, &rgba, "balance"), PixelType::RGBA_U8);
    EXPECT_EQ(OV::Image::colourPixelType(argb, &argb, "balance"), PixelType::ARGB_U8);
    EXPECT_EQ(OV::Image::colourPixelType(rgbaF, &rgbaF, "balance"), PixelType::RGBA_F32);
}

TEST_F(ColourRender, BalanceOfEightBitSamples) {
    // Scale 1.5, offset 0: 100 -> 150, 200 -> 255 (300 capped), 171 -> 255 (256.5).
    auto src = bitmap(3, 1, 8, kRGBA), dst = bitmap(3, 1, 8, kRGBA);
    const std::uint8_t in[3][4] = {{100, 200, 171, 9}, {0, 255, 2, 255}, {10, 20, 30, 0}};
    std::memcpy(src->row(0), in, sizeof in);
    Layer input(&host, src.get()), output(&host, dst.get());
    process(g.balance({false, 0.0f, 1.0f, 0.0f, 1.5f, 1.0f}), output, input);
    // Alpha bytes 9, 255 and 0 pass unchanged. 2 -> 3 and 10, 20, 30 -> 15, 30, 45 show the same
    // scale of 1.5 with no cap reached, and 255 stays at the cap.
    const std::uint8_t want[3][4] = {{150, 255, 255, 9}, {0, 255, 3, 255}, {15, 30, 45, 0}};
    EXPECT_EQ(std::memcmp(dst->row(0), want, sizeof want), 0);
}

TEST_F(ColourRender, BalanceOfFloatSamplesPlainAndClamped) {
    // Scale 2, offset -0.5 in ARGB order: R 0.1 -> 0, G 0.9 -> 1.3 (1 clamped), alpha kept.
    auto src = floatBitmap(1, 1, kARGB), plain = bitmap(1, 1, 32, kARGB), clamped = bitmap(1, 1, 32, kARGB);
    // In ARGB order index 0 is alpha (0.75), kept by both renders. Blue 0.25 maps to 0.25 * 2 -
    // 0.5 = 0 exactly.
    const float in[4] = {0.75f, 0.1f, 0.9f, 0.25f};
    std::memcpy(src->row(0), in, sizeof in);
    Layer input(&host, src.get()), outPlain(&host, plain.get()), outClamped(&host, clamped.get());
    process(g.balance({false, 0.0f, 1.0f, -0.5f, 1.5f, 1.0f}), outPlain, input);
    process(g.balance({true, 0.0f, 1.0f, -0.5f, 1.5f, 1.0f}), outClamped, input);
    const float* p = pixel<float>(*plain, 0, 0);
    const float* c = pixel<float>(*clamped, 0, 0);
    EXPECT_EQ(p[0], 0.75f);
    EXPECT_EQ(p[1], 0.0f);
    // The plain render keeps 1.3 above 1. FLOAT_EQ is used because 0.9 * 2 - 0.5 is rounded in
    // single precision.
    EXPECT_FLOAT_EQ(p[2], 1.3f);
    EXPECT_EQ(p[3], 0.0f);
    EXPECT_EQ(c[0], 0.75f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(c[2], 1.0f);
    EXPECT_EQ(c[3], 0.0f);
}

TEST_F(ColourRender, HsvNodeTurnsAndDesaturates) {
    auto src = bitmap(2, 1, 8, kRGBA), turned = bitmap(2, 1, 8, kRGBA), grey = bitmap(2, 1, 8, kRGBA);
    const std::uint8_t in[2][4] = {{255, 0, 0, 77}, {200, 100, 50, 9}};
    std::memcpy(src->row(0), in, sizeof in);
    Layer input(&host, src.get()), outTurned(&host, turned.get()), outGrey(&host, grey.get());
    // A hue shift of a third of a turn carries pure red to pure green; alpha 77 is kept.
    process(g.hsvcc(1.0f / 3.0f, 1.0f, 1.0f), outTurned, input);
    process(g.hsvcc(0.0f, 0.0f, 1.0f), outGrey, input);  // the effect's node
    const std::uint8_t* t = pixel<std::uint8_t>(*turned, 0, 0);
    EXPECT_EQ((std::vector<int>{t[0], t[1], t[2], t[3]}), (std::vector<int>{0, 255, 0, 77}));
    const std::uint8_t* d = pixel<std::uint8_t>(*grey, 0, 0);
    // Saturation 0 sets every colour channel to the pixel's largest one: 255, 0, 0 turns to 255
    // grey, and 200, 100, 50 to 200 grey. Both alphas are kept.
    EXPECT_EQ((std::vector<int>{d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]}),
              (std::vector<int>{255, 255, 255, 77, 200, 200, 200, 9}));

    // ARGB: (200, 255, 128, 0) with alpha first turns grey at its largest channel.
    auto srcA = bitmap(1, 1, 8, kARGB), greyA = bitmap(1, 1, 8, kARGB);
    const std::uint8_t inA[4] = {200, 255, 128, 0};
    std::memcpy(srcA->row(0), inA, sizeof inA);
    Layer inputA(&host, srcA.get()), outA(&host, greyA.get());
    process(g.hsvcc(0.0f, 0.0f, 1.0f), outA, inputA);
    const std::uint8_t* a = pixel<std::uint8_t>(*greyA, 0, 0);
    EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{200, 255, 255, 255}));
}

// Hue 0, saturation 1 and value 2 make this a "balance" node scaling by 2. The results are 100 ->
// 200, 200 -> 255 (400 capped), 127 -> 254, 128 -> 255 (256), 1 -> 2 and 0 -> 0, with alpha kept.
// Changing outHigh and clamp on it alters none of that.
TEST_F(ColourRender, ValueScalingHsvNodeRendersAsBalanceWhateverItsLevels) {
    auto src = bitmap(2, 1, 8, kRGBA), dst = bitmap(2, 1, 8, kRGBA);
    const std::uint8_t in[2][4] = {{100, 200, 0, 3}, {127, 128, 1, 250}};
    std::memcpy(src->row(0), in, sizeof in);
    Layer input(&host, src.get()), output(&host, dst.get());
    HSVCC* h = g.hsvcc(0.0f, 1.0f, 2.0f);
    h->outHigh = 0.5f;  // levels it carries but never renders
    h->clamp = false;
    process(h, output, input);
    const std::uint8_t want[2][4] = {{200, 255, 0, 3}, {254, 255, 2, 250}};
    EXPECT_EQ(std::memcmp(dst->row(0), want, sizeof want), 0);
}

// The output is 12 by 10 over an 8 by 8 input. Inside the input, balance adds 0.25 and both nodes
// keep alpha. Outside, the input reads as all zeros: balance still adds its offset, giving 0.25 in
// each colour with alpha 0, while the HSV node leaves zeros.
TEST_F(ColourRender, OutputPastTheInputReadsTheTransparentPixel) {
    auto src = floatBitmap(8, 8, kRGBA), dst = bitmap(12, 10, 32, kRGBA), dstHsv = bitmap(12, 10, 32, kRGBA);
    Layer input(&host, src.get()), output(&host, dst.get()), outputHsv(&host, dstHsv.get());
    process(g.balance({false, 0.0f, 1.0f, 0.25f, 1.25f, 1.0f}), output, input);  // x + 0.25
    process(g.hsvcc(0.5f, 0.5f, 1.0f), outputHsv, input);
    for (std::uint64_t y = 0; y < 10; ++y)
        for (std::uint64_t x = 0; x < 12; ++x) {
            const float* o = pixel<float>(*dst, x, y);
            const float* h = pixel<float>(*dstHsv, x, y);
            if (x < 8 && y < 8) {
                const float* i = pixel<float>(*src, x, y);
                for (int c = 0; c < 3; ++c) {
                    // The expected value is worked the same way in single precision, so exact
                    // equality holds. The floor at 0 never fires for these non-negative samples.
                    const float v = i[c] + 0.25f;
                    EXPECT_EQ(o[c], v < 0.0f ? 0.0f : v) << x << "," << y;
                }
                EXPECT_EQ(o[3], i[3]);
                EXPECT_EQ(h[3], i[3]);
            } else {
                EXPECT_EQ((std::vector<float>(o, o + 4)), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.0f}));
                EXPECT_EQ((std::vector<float>(h, h + 4)), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
            }
        }
}

TEST_F(ColourRender, InPlaceEqualsIntoAnotherBuffer) {
    // Each node renders once with one bitmap as source and destination, and once from a separate
    // source. shared and src get the same deterministic fill, so equal bytes show that rendering
    // in place changes no pixel.
    for (Node* node : {static_cast<Node*>(g.balance({true, 0.11f, 0.165f, 0.0f, 1.0f, 1.0f})),
                       static_cast<Node*>(g.balance({false, 0.0f, 1.0f, 0.1f, 0.9f, 0.45f})),
                       static_cast<Node*>(g.hsvcc(0.3f, 0.7f, 1.2f))}) {
        SCOPED_TRACE(node->name());
        auto shared = bitmap(19, 23, 8, kRGBA), src = bitmap(19, 23, 8, kRGBA), dst = bitmap(19, 23, 8, kRGBA);
        Layer inPlace(&host, shared.get()), input(&host, src.get()), output(&host, dst.get());
        process(node, inPlace, inPlace);
        process(node, output, input);
        EXPECT_EQ(bytesOf(*shared), bytesOf(*dst));
    }
}

TEST_F(ColourRender, SameResultOnOneToSixteenThreads) {
    // All four pairs of sample size and channel order, against five nodes of both kinds and modes.
    const std::pair<std::uint64_t, std::uint64_t> formats[] = {{8, kRGBA}, {8, kARGB}, {32, kRGBA}, {32, kARGB}};
    Node* nodes[] = {g.balance({true, 0.11f, 0.165f, 0.0f, 0.2f, 1.0f}),
                     g.balance({false, 0.05f, 0.9f, 0.0f, 1.1f, 2.2f}), g.hsvcc(0.0f, 0.0f, 1.0f),
                     g.hsvcc(-0.4f, 0.6f, 1.3f), g.hsvcc(0.0f, 1.0f, 0.7f)};
    for (const auto& [depth, order] : formats) {
        // 61 is prime, so no thread count from 2 to 16 splits the rows evenly.
        auto src = depth == 8 ? bitmap(37, 61, 8, order) : floatBitmap(37, 61, order);
        Layer input(&host, src.get());
        for (Node* node : nodes) {
            SCOPED_TRACE(testing::Message() << node->name() << " depth " << depth << " order " << order);
            std::vector<std::uint8_t> once;
            // The single-thread bytes are the reference; every count from 2 to 16 must match them
            // exactly.
            for (std::uint64_t threads = 1; threads <= 16; ++threads) {
                host.threadCountOverride = threads;
                auto dst = bitmap(37, 61, depth, order);
                Layer output(&host, dst.get());
                process(node, output, input);
                if (threads == 1)
                    once = bytesOf(*dst);
                else
                    EXPECT_EQ(bytesOf(*dst), once) << threads << " threads";
            }
        }
    }
    host.threadCountOverride = 0;
}

TEST_F(ColourRender, CancelLeavesTheRender) {
    for (Node* node : {static_cast<Node*>(g.balance({true, 0.11f, 0.165f, 0.0f, 1.0f, 1.0f})),
                       static_cast<Node*>(g.hsvcc(0.0f, 0.0f, 1.0f))}) {
        for (std::uint64_t threads : {1u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << node->name() << " " << threads << " threads");
            // The progress cancels at its second report. With 400 rows, even 8 threads get bands
            // of about 50 rows, each reporting at 0 and 32, so a second report always comes.
            ref.progress().reset();
            ref.progress().cancelAtReport(2);
            host.threadCountOverride = threads;
            // Cleared so each run starts uncancelled and only the progress cancels it.
            host.cancelled = false;
            auto src = bitmap(16, 400, 8, kRGBA), dst = bitmap(16, 400, 8, kRGBA);
            Layer input(&host, src.get()), output(&host, dst.get());
            EXPECT_THROW(process(node, output, input), OV::Interrupted);
            EXPECT_TRUE(ref.progress().cancelled());
        }
    }
    host.threadCountOverride = 0;
}

// Puts the process's feature mask back whatever the test does.
struct MaskGuard {
    // The override is cleared in the destructor, so the mask is restored even when an assertion
    // leaves the test early.
    explicit MaskGuard(OV::Image::CpuFeatures mask) { OV::Image::setCpuFeatureOverride(mask); }
    ~MaskGuard() { OV::Image::clearCpuFeatureOverride(); }
};

TEST_F(ColourRender, EachBandTakesTheBestBuildTheMaskAllows) {
    using OV::Image::IsaLevel;
    // The effect's nodes: "balance clamp" 0.11 -> 0, 0.165 -> 1, then grey.
    Balance* balance = g.balance({true, 0.11f, 0.165f, 0.0f, 1.0f, 1.0f});
    HSVCC* grey = g.hsvcc(0.0f, 0.0f, 1.0f);
    // Each mask is ANDed with the hardware's features, and selectIsaLevel picks the HSV build from
    // what is left.
    for (const OV::Image::CpuFeatures mask : {0x540u, 0x140u, 0x40u, 0x0u}) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << mask);
        MaskGuard guard(mask);
        const OV::Image::CpuFeatures offered = OV::Image::hardwareCpuFeatures() & mask;
        const IsaLevel hsvBuild = OV::Image::selectIsaLevel(offered);
        // Balance has no SSSE3 build.
        const IsaLevel balanceBuild = hsvBuild == IsaLevel::SSSE3 ? IsaLevel::SSE2 : hsvBuild;

        auto src = bitmap(5, 3, 8, kRGBA), dst = bitmap(5, 3, 8, kRGBA), greyed = bitmap(5, 3, 8, kRGBA);
        // Every pixel gets the same bytes, so all five columns of the checked row must agree
        // whichever build rendered them.
        const std::uint8_t in[4] = {30, 40, 28, 200};
        for (std::uint64_t y = 0; y < 3; ++y)
            for (std::uint64_t x = 0; x < 5; ++x) std::memcpy(pixel<std::uint8_t>(*src, x, y), in, 4);
        Layer input(&host, src.get()), output(&host, dst.get()), outGrey(&host, greyed.get());
        process(balance, output, input);
        EXPECT_EQ(OV::Image::lastBalanceBuild(), balanceBuild);
        // 30 -> 35.45, 40 -> 217.27, 28 -> below 0: the same bytes truncated or rounded.
        for (std::uint64_t x = 0; x < 5; ++x) {
            const std::uint8_t* p = pixel<std::uint8_t>(*dst, x, 2);
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{35, 217, 0, 200}));
        }
        // The counters are reset so only this render's bands count. The sum over all four levels
        // equals the chosen build's count, so every band ran that one build.
        OV::Image::resetHsvccBandRuns();
        // Renders from balance's output: 35, 217, 0 goes grey at its largest channel, 217, and
        // alpha 200 is kept.
        process(grey, outGrey, output);
        EXPECT_GT(OV::Image::hsvccBandRuns(hsvBuild), 0u);
        EXPECT_EQ(OV::Image::hsvccBandRuns(IsaLevel::Portable) + OV::Image::hsvccBandRuns(IsaLevel::SSE2) +
                      OV::Image::hsvccBandRuns(IsaLevel::SSSE3) + OV::Image::hsvccBandRuns(IsaLevel::SSE4_1),
                  OV::Image::hsvccBandRuns(hsvBuild));
        const std::uint8_t* q = pixel<std::uint8_t>(*greyed, 4, 1);
        EXPECT_EQ((std::vector<int>{q[0], q[1], q[2], q[3]}), (std::vector<int>{217, 217, 217, 200}));
    }
}

// Every refusal must carry the node's own name as prefix, including "balance" for the
// value-scaling HSV node. The destination's bytes are compared with a copy taken before, so a
// refused render writes nothing.
TEST_F(ColourRender, FormatsWithoutALoopThrowAndWriteNothing) {
    struct Case {
        const char* why;
        std::uint64_t outDepth, outOrder, inDepth, inOrder;
        const char* text;
    };
    const Case cases[] = {
        {"16-bit output", 16, kRGBA, 16, kRGBA, "no colour loop for an output of depth 16"},
        {"unknown order", 8, 7, 8, 7, "the output's channel order is not supported"},
        {"input depth", 8, kRGBA, 32, kRGBA, "the input's depth differs from the output's"},
        {"input order", 32, kRGBA, 32, kARGB, "the input's channel order differs from the output's"},
    };
    for (const Case& c : cases) {
        for (Node* node : {static_cast<Node*>(g.balance({true, 0.11f, 0.165f, 0.0f, 1.0f, 1.0f})),
                           static_cast<Node*>(g.hsvcc(0.0f, 0.0f, 1.0f)),
                           static_cast<Node*>(g.hsvcc(0.0f, 1.0f, 2.0f))}) {
            SCOPED_TRACE(testing::Message() << c.why << " " << node->name());
            auto src = bitmap(6, 5, c.inDepth, c.inOrder), dst = bitmap(6, 5, c.outDepth, c.outOrder);
            // Each layout here, order word 7 included, must still be made, so that the refusal
            // comes from the render and not from bitmap().
            ASSERT_TRUE(src && dst);
            const std::vector<std::uint8_t> before = bytesOf(*dst);
            Layer input(&host, src.get()), output(&host, dst.get());
            try {
                process(node, output, input);
                ADD_FAILURE() << "rendered";
            } catch (const OV::Exception& e) {
                EXPECT_EQ(std::string(e.what()), std::string(node->name()) + ": " + c.text);
            }
            EXPECT_EQ(bytesOf(*dst), before);
        }
    }
}

}  // namespace
}  // namespace colourtest
