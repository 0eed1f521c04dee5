// The blur rendered on the reference host: against a double-precision
// separable convolution, the passes each node runs, the same pixels on any
// number of workers, image layouts, unsupported images, and cancels and
// failed allocations that leave nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "image/Exception.h"
#include "image/AlphaFilters.h"
#include "image/RecursiveGauss.h"
#include "fximage/BlendFilterFxPlug.h"
#include "tests/blur/BlurFilterTestSupport.h"
#include "tests/blur/GaussReference.h"

namespace blurtest {
namespace {

using OV::Image::CpuFeatures;
using OV::Image::GaussLine;
using OV::Image::IsaLevel;
using OV::Image::RecursiveGaussCoefficients;

constexpr CpuFeatures kPortableMask = 0;
constexpr CpuFeatures kAllFeatures = ~CpuFeatures(0);

// Sampled, normalised Gaussian taps -R..R.
std::vector<double> taps(double sigma, int R) {
    std::vector<double> w(std::size_t(2 * R + 1));
    double sum = 0;
    for (int i = -R; i <= R; ++i) sum += w[std::size_t(i + R)] = std::exp(-0.5 * (i / sigma) * (i / sigma));
    for (double& v : w) v /= sum;
    return w;
}

// The separable direct convolution of the whole image, valid where the
// taps stay inside it ([Rx, w - Rx) x [Ry, h - Ry)).
std::vector<double> convolve2D(const Image& in, double sx, double sy, int Rx, int Ry) {
    const int w = int(in.bitmap->width()), h = int(in.bitmap->height());
    const std::vector<double> wx = taps(sx, Rx), wy = taps(sy, Ry);
    std::vector<double> rows(std::size_t(w * h * 4), 0.0), out(rows.size(), 0.0);
    const auto at = [w](int x, int y, int c) { return std::size_t((y * w + x) * 4 + c); };
    for (int y = 0; y < h; ++y)
        for (int x = Rx; x < w - Rx; ++x)
            for (int c = 0; c < 4; ++c) {
                double a = 0;
                for (int i = -Rx; i <= Rx; ++i) a += wx[std::size_t(i + Rx)] * in.sample(x - i, y, c);
                rows[at(x, y, c)] = a;
            }
    for (int y = Ry; y < h - Ry; ++y)
        for (int x = Rx; x < w - Rx; ++x)
            for (int c = 0; c < 4; ++c) {
                double a = 0;
                for (int j = -Ry; j <= Ry; ++j) a += wy[std::size_t(j + Ry)] * rows[at(x, y - j, c)];
                out[at(x, y, c)] = a;
            }
    return out;
}

class GaussianBlurRender : public BlurHostTest {
protected:
    // Renders leaf(input) -> blur into out through the graph driver.
    void renderBlur(Image& input, Image& out, BlurRadius radius) {
        Leaf leaf(input.layer.get());
        Graph graph;
        render(graph.add<Blur>(&leaf, radius), out);
    }
};

TEST_F(GaussianBlurRender, MatchesTheSeparableConvolution) {
    std::mt19937 rng(21);
    const double sx = 2.5, sy = 1.5;
    const int Rx = int(std::ceil(10 * sx)) + 2, Ry = int(std::ceil(10 * sy)) + 2;
    for (std::uint64_t depth : {8u, 32u}) {
        Image input(host, layout(96, 80, depth));
        input.fillRandom(rng);
        const std::vector<double> expected = convolve2D(input, sx, sy, Rx, Ry);
        for (CpuFeatures mask : {kPortableMask, kAllFeatures}) {
            SCOPED_TRACE(::testing::Message() << "depth " << depth << " mask " << mask);
            FeatureMask features(mask);
            Image out(host, layout(96, 80, depth));
            renderBlur(input, out, BlurRadius{float(sx), float(sy), 0});
            // Unit signal for floats; 8-bit rounds twice (intermediate and output).
            const double tolerance = depth == 32 ? 2e-3 : 1.5;
            double worst = 0;
            for (int y = Ry; y < 80 - Ry; ++y)
                for (int x = Rx; x < 96 - Rx; ++x)
                    for (int c = 0; c < 4; ++c)
                        worst = std::max(worst, std::fabs(out.sample(x, y, c) - expected[std::size_t((y * 96 + x) * 4 + c)]));
            EXPECT_LE(worst, tolerance);
        }
    }
}

TEST_F(GaussianBlurRender, SamePixelsOnOneToSixteenWorkers) {
    std::mt19937 rng(22);
    for (std::uint64_t depth : {8u, 32u}) {
        Image input(host, layout(70, 45, depth));
        input.fillRandom(rng);
        for (CpuFeatures mask : {kPortableMask, kAllFeatures}) {
            FeatureMask features(mask);
            std::vector<std::uint8_t> first;
            for (std::uint32_t workers = 1; workers <= 16; ++workers) {
                SCOPED_TRACE(::testing::Message() << "depth " << depth << " mask " << mask << " workers " << workers);
                ref.setNumberOfCores(workers);
                Image out(host, layout(70, 45, depth));
                renderBlur(input, out, BlurRadius{3.0f, 4.5f, 0});
                if (workers == 1)
                    first = out.bytes();
                else
                    ASSERT_EQ(out.bytes(), first);
            }
        }
    }
}

// The pixels of `input` filtered along rows (or columns) only, over the
// whole image, as the line filter gives them.
std::vector<std::uint8_t> lineFiltered(Host& host, const Image& input, const RecursiveGaussCoefficients& k,
                                       bool vertical) {
    const std::int32_t w = std::int32_t(input.bitmap->width()), h = std::int32_t(input.bitmap->height());
    Image out(host, layout(std::uint64_t(w), std::uint64_t(h), input.depth()));
    const IsaLevel level = OV::Image::recursiveGaussLevel();
    const std::int64_t sampleBytes = std::int64_t(input.depth() / 8);
    const std::int64_t length = vertical ? h : w;
    std::vector<double> scratch(OV::Image::recursiveGaussScratchCount(level, length));
    for (std::int32_t n = 0; n < (vertical ? w : h); ++n) {
        GaussLine g;
        g.source = pixelAddress(*input.layer, vertical ? n : 0, vertical ? 0 : n);
        g.destination = pixelAddress(*out.layer, vertical ? n : 0, vertical ? 0 : n);
        g.scratch = scratch;
        g.type = OV::Image::gaussLineSampleType(int(input.depth()), 255);
        g.sourceLength = g.destinationLength = length;
        g.sourceStride = vertical ? layerRowBytes(*input.layer) / sampleBytes : 4;
        g.destinationStride = vertical ? layerRowBytes(*out.layer) / sampleBytes : 4;
        OV::Image::recursiveGaussPixelLine(level, g, k);
    }
    return out.bytes();
}

// 8-bit images whose rows are grey but for a pixel near their end (RGBA's
// blue or ARGB's red differs from its neighbours), on widths that are a
// multiple of 4 and not of 64: the SSE2 build renders the portable build's
// pixels, the colour of those pixels included.
TEST_F(GaussianBlurRender, RowsGreyButNearTheirEndKeepTheirColour) {
    for (std::int32_t width : {68, 132}) {
        for (bool argb : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << (argb ? " ARGB" : " RGBA"));
            Image input(host, layout(std::uint64_t(width), 6, 8));
            for (std::int32_t y = 0; y < 6; ++y) {
                for (std::int32_t x = 0; x < width; ++x)
                    for (int c = 0; c < 4; ++c) input.set(x, y, c, c == (argb ? 0 : 3) ? 255 : 100);
                input.set(width - 1 - y % 3, y, argb ? 1 : 2, 200);
            }
            std::vector<std::uint8_t> portable;
            for (CpuFeatures mask : {kPortableMask, kAllFeatures}) {
                FeatureMask features(mask);
                Image out(host, layout(std::uint64_t(width), 6, 8));
                renderBlur(input, out, BlurRadius{2.0f, 1.0f, 0});
                if (mask == kPortableMask)
                    portable = out.bytes();
                else
                    EXPECT_EQ(out.bytes(), portable);
            }
        }
    }
}

// Each node runs only the passes its coefficient records call for, with no
// intermediate image: the host gives it one scratch block per worker only.
TEST_F(GaussianBlurRender, EachNodeRunsTheArrangedPasses) {
    struct Case {
        const char* what;
        BlurRadius radius;
        int node;  // 0 the unsplit node, 1 the horizontal half, 2 the vertical half
        bool vertical;
        float sigma;  // as the node holds it
    };
    const Case cases[] = {
        {"sigma 0.2 on both axes: vertical only", {0.2f, 0.2f, 0}, 0, true, 0.2f},
        {"x only", {3.0f, 0.2f, 0}, 0, false, 3.0f},
        {"y only", {0.0f, 2.0f, 0}, 0, true, 2.0f},
        {"horizontal half", {3.0f, 2.0f, 0}, 1, false, 3.0f},
        {"vertical half", {3.0f, 2.0f, 0}, 2, true, 2.0f},
    };
    std::mt19937 rng(23);
    ref.setNumberOfCores(3);
    for (std::uint64_t depth : {8u, 32u}) {
        Image input(host, layout(50, 40, depth));
        input.fillRandom(rng);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", depth " << depth);
            Leaf leaf(input.layer.get());
            Blur blur(&leaf, c.radius);
            if (c.node != 0) blur.prepare(host);
            Blur& node = c.node == 1 ? *blur.horizontalNode.get() : blur;
            Image out(host, layout(50, 40, depth));
            Layer* inputs[1] = {input.layer.get()};
            const std::uint64_t before = ref.memory().allocationCount();
            node.processCPU(host, *out.layer, inputs);
            EXPECT_EQ(ref.memory().allocationCount() - before, 3u);
            EXPECT_EQ(out.bytes(), lineFiltered(host, input, RecursiveGaussCoefficients(0, double(c.sigma)), c.vertical));
        }
    }
}

// The unsplit node renders both passes around an intermediate image; the
// split graph renders the same pixels through two nodes.
TEST_F(GaussianBlurRender, UnsplitNodeMatchesTheSplitGraph) {
    std::mt19937 rng(24);
    for (std::uint64_t depth : {8u, 32u}) {
        Image input(host, layout(64, 48, depth));
        input.fillRandom(rng);
        Image split(host, layout(64, 48, depth));
        renderBlur(input, split, BlurRadius{2.0f, 5.0f, 0});

        Leaf leaf(input.layer.get());
        Blur blur(&leaf, BlurRadius{2.0f, 5.0f, 0});
        Image whole(host, layout(64, 48, depth));
        Layer* inputs[1] = {input.layer.get()};
        const std::uint64_t before = ref.memory().allocationCount();
        ref.setNumberOfCores(2);
        blur.processCPU(host, *whole.layer, inputs);
        EXPECT_EQ(ref.memory().allocationCount() - before, 1u + 2u + 2u);  // intermediate, scratch per worker and pass
        EXPECT_EQ(whole.bytes(), split.bytes());
    }
}

// Rows running upwards in memory and padded rows change nothing; an output
// larger than the input is transparent where the input has no pixels.
TEST_F(GaussianBlurRender, LayoutsAndAnOutputPastTheInput) {
    std::mt19937 rng(25);
    for (std::uint64_t depth : {8u, 32u}) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth);
        Image input(host, layout(40, 30, depth));
        input.fillRandom(rng);
        Image plain(host, layout(40, 30, depth));
        renderBlur(input, plain, BlurRadius{1.5f, 2.5f, 0});

        RefHost::BitmapSpec odd = layout(40, 30, depth);
        odd.bottomUp = true;
        odd.padding = 4 * depth / 8 * 3;
        Image flipped(host, odd), flippedOut(host, odd);
        for (std::int32_t y = 0; y < 30; ++y)
            for (std::int32_t x = 0; x < 40; ++x)
                for (int c = 0; c < 4; ++c) flipped.set(x, y, c, input.sample(x, y, c));
        renderBlur(flipped, flippedOut, BlurRadius{1.5f, 2.5f, 0});
        EXPECT_EQ(flippedOut.bytes(), plain.bytes());

        Image large(host, layout(60, 50, depth));
        large.fillRandom(rng);  // every pixel must be written
        renderBlur(input, large, BlurRadius{1.5f, 2.5f, 0});
        for (std::int32_t y = 0; y < 50; ++y)
            for (std::int32_t x = 0; x < 60; ++x)
                for (int c = 0; c < 4; ++c) {
                    const double expected = x < 40 && y < 30 ? plain.sample(x, y, c) : 0.0;
                    ASSERT_EQ(large.sample(x, y, c), expected) << x << "," << y;
                }
    }
}

// An output that no input pixel reaches, beside or below the input, is
// written transparent, whichever passes run.
TEST_F(GaussianBlurRender, OutputBesideTheInputIsTransparent) {
    std::mt19937 rng(28);
    Image input(host, layout(40, 30, 32));
    input.fillRandom(rng);
    for (Rect area : {Rect{100, 0, 120, 20}, Rect{0, 60, 20, 70}, Rect{-50, -40, -20, -35}}) {
        for (BlurRadius radius : {BlurRadius{2, 3, 0}, BlurRadius{2, 0, 0}, BlurRadius{0, 2, 0}}) {
            SCOPED_TRACE(::testing::Message() << area.x0 << "," << area.y0 << " radius " << radius.x << " " << radius.y);
            Layer out(&host);
            out.allocateBitmap(area, 32);
            for (std::int32_t y = area.y0; y < area.y1; ++y)
                std::memset(pixelAddress(out, area.x0, y), 0x7F, std::size_t(16 * (area.x1 - area.x0)));
            Leaf leaf(input.layer.get());
            Blur blur(&leaf, radius);
            Layer* inputs[1] = {input.layer.get()};
            blur.processCPU(host, out, inputs);
            for (std::int32_t y = area.y0; y < area.y1; ++y)
                for (std::int32_t x = area.x0; x < area.x1; ++x) {
                    const auto* p = static_cast<const std::uint8_t*>(pixelAddress(out, x, y));
                    for (int b = 0; b < 16; ++b) ASSERT_EQ(p[b], 0) << x << "," << y;
                }
        }
    }
}

// A render reads its input out to ceil(3.5 sigma), in double precision, on
// each side of its output: at these sigmas one pixel further than ceilf(3.5
// sigma) in single precision reaches. Every output sample is the line
// model's over exactly that stretch of the input.
TEST_F(GaussianBlurRender, ReadsTheInputOutToTheDoublePrecisionSupport) {
    using OV::Image::test::Build;
    constexpr auto F32 = OV::Image::SampleType::F32;
    struct Case {
        float sigma;
        bool vertical;
        std::int32_t reach;  // ceil(3.5 * double(sigma))
    };
    const Case cases[] = {{1.1428572f, false, 5}, {1.1428572f, true, 5}, {0.2857143f, false, 2}};
    std::mt19937 rng(31);
    Image input(host, layout(40, 40, 32));
    input.fillRandom(rng);
    const std::int32_t first = 10, last = 30;  // the output is [first, last) on both axes
    for (CpuFeatures mask : {kPortableMask, kAllFeatures}) {
        FeatureMask features(mask);
        const Build build = OV::Image::recursiveGaussLevel() == IsaLevel::SSE2 ? Build::SSE2 : Build::Portable;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "sigma " << c.sigma << (c.vertical ? " columns" : " rows") << " mask "
                                              << mask);
            Layer out(&host);
            out.allocateBitmap(Rect{first, first, last, last}, 32);
            Leaf leaf(input.layer.get());
            Blur blur(&leaf, c.vertical ? BlurRadius{0, c.sigma, 0} : BlurRadius{c.sigma, 0, 0});
            Layer* inputs[1] = {input.layer.get()};
            blur.processCPU(host, out, inputs);
            const RecursiveGaussCoefficients k(0, c.sigma);
            int wrong = 0;
            for (std::int32_t line = first; line < last; ++line)
                for (int ch = 0; ch < 4; ++ch) {
                    std::vector<double> x;
                    for (std::int32_t t = first - c.reach; t < last + c.reach; ++t)
                        x.push_back(c.vertical ? input.sample(line, t, ch) : input.sample(t, line, ch));
                    const std::vector<double> u = OV::Image::test::modelSums(x, c.reach, last - first, k, build);
                    for (std::int32_t j = 0; j < last - first; ++j) {
                        const std::int32_t px = c.vertical ? line : first + j, py = c.vertical ? first + j : line;
                        float got;
                        std::memcpy(&got, static_cast<const std::uint8_t*>(pixelAddress(out, px, py)) + 4 * ch, 4);
                        wrong += got != OV::Image::test::modelStore<F32>(u[std::size_t(j)], build);
                    }
                }
            EXPECT_EQ(wrong, 0) << "samples unlike the model";
        }
    }
}

// A blur whose input has no pixels in the requested area renders
// transparency, also when it splits into two passes and the vertical pass
// gets an empty image from the horizontal one.
TEST_F(GaussianBlurRender, InputWithoutPixelsInTheAreaRendersTransparent) {
    std::mt19937 rng(29);
    const auto offsetLayer = [&](const Rect& area) {
        auto layer = std::make_unique<Layer>(&host);
        layer->allocateBitmap(area, 32);
        for (std::int32_t y = area.y0; y < area.y1; ++y)
            for (std::int32_t x = area.x0; x < area.x1; ++x) {
                auto* p = static_cast<float*>(pixelAddress(*layer, x, y));
                for (int c = 0; c < 4; ++c) p[c] = std::uniform_real_distribution<float>(0.1f, 1)(rng);
            }
        return layer;
    };
    const std::unique_ptr<Layer> far = offsetLayer(Rect{100, 100, 120, 120});
    const std::unique_ptr<Layer> farther = offsetLayer(Rect{200, 200, 220, 220});
    const char* const sources[] = {"leaf at an offset", "premultiply of that leaf", "StencilLuma of disjoint inputs"};
    for (const char* source : sources) {
        for (BlurRadius radius : {BlurRadius{2, 3, 0}, BlurRadius{2, 0, 0}, BlurRadius{0, 3, 0}}) {
            SCOPED_TRACE(::testing::Message() << source << ", radius " << radius.x << " " << radius.y);
            Leaf leaf(far.get()), other(farther.get());
            Graph graph;
            Node* input = &leaf;
            if (source == sources[1]) input = graph.add<OV::Image::PremultAlphaFilter<Host>>(&leaf);
            if (source == sources[2]) input = graph.add<OV::Image::BlendFilter<Host>>(&leaf, &other, 31, 1.0f);
            Image out(host, layout(20, 20, 32));
            out.fillRandom(rng);
            ASSERT_NO_THROW(render(graph.add<Blur>(input, radius), out));
            for (std::uint8_t b : out.bytes()) ASSERT_EQ(b, 0);
        }
    }
}

// An unsplit node may render in place: every line is read whole before it is
// written, and what lies past the input is never a pixel another line reads.
TEST_F(GaussianBlurRender, RendersInPlaceOverItsInput) {
    std::mt19937 rng(27);
    ref.setNumberOfCores(4);
    for (std::uint64_t depth : {8u, 32u}) {
        for (BlurRadius radius : {BlurRadius{3, 0, 0}, BlurRadius{0, 3, 0}, BlurRadius{2, 3, 0}, BlurRadius{0.2f, 0.2f, 0}}) {
            SCOPED_TRACE(::testing::Message() << "depth " << depth << " radius " << radius.x << " " << radius.y);
            Image input(host, layout(37, 29, depth)), out(host, layout(37, 29, depth));
            input.fillRandom(rng);
            Leaf leaf(input.layer.get());
            Blur blur(&leaf, radius);
            ASSERT_TRUE(blur.canRenderInPlace(0));
            Layer* inputs[1] = {input.layer.get()};
            blur.processCPU(host, *out.layer, inputs);
            blur.processCPU(host, *input.layer, inputs);
            EXPECT_EQ(input.bytes(), out.bytes());
        }
    }
}

TEST_F(GaussianBlurRender, UnsupportedImagesFailWithAClearError) {
    struct Case {
        const char* what;
        RefHost::BitmapSpec in, out;
        const char* message;
    };
    RefHost::BitmapSpec odd = layout(20, 20, 32);
    odd.rowBytes = 20 * 16 + 2;
    RefHost::BitmapSpec shifted = layout(20, 20, 32);
    shifted.misalign = 2;
    RefHost::BitmapSpec argb = layout(20, 20, 32);
    argb.channelOrder = 2;  // ARGB on an unidentified host; order word 0 stays RGBA
    const Case cases[] = {
        {"16-bit output", layout(20, 20, 16), layout(20, 20, 16), "no line filter for an output of depth 16"},
        {"channel orders differ", argb, layout(20, 20, 32), "channel order differs"},
        {"depths differ", layout(20, 20, 8), layout(20, 20, 32), "depth differs"},
        {"rows not whole samples", odd, layout(20, 20, 32), "not a whole number of samples"},
        {"pixels off sample boundaries", layout(20, 20, 32), shifted, "sample boundary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image input(host, c.in), out(host, c.out);
        Leaf leaf(input.layer.get());
        Blur blur(&leaf, BlurRadius{2, 2, 0});
        Layer* inputs[1] = {input.layer.get()};
        try {
            blur.processCPU(host, *out.layer, inputs);
            ADD_FAILURE() << "rendered";
        } catch (const OV::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Only worker 0 reports, after the lines whose own coordinate is a multiple
// of 32; the vertical pass counts on from the source's height.
struct ProgressCase {
    const char* what;
    BlurRadius radius;
    Rect output;
    std::vector<double> done;
    double total;
};
const ProgressCase kProgressCases[] = {
    {"rows 10 to 100", {3, 0, 0}, {0, 10, 8, 100}, {22, 54, 86}, 90 + 8},
    // View rows 0 to 17 (the output grown by 11, clipped to the input).
    {"columns -40 to 100", {0, 3, 0}, {-40, 0, 100, 6}, {17 + 8, 17 + 40, 17 + 72, 17 + 104, 17 + 136}, 17 + 140},
};

// Runs worker 0 of each dispatch only once the others have ended, so that
// they take every line of its band.
class WorkerZeroLast final : public OV::Host::FxPlug::OVHostFxPlug_Plugin {
public:
    explicit WorkerZeroLast(std::uint64_t workers) : others_(workers - 1) {}
    void onThread(const Foundation::Dictionary& info) override {
        const Foundation::Number* number = info.numberForKey(kFxThreadNumberKey);
        if (number && number->unsignedLongLongValue() == 0) {
            {
                std::unique_lock lock(mutex_);
                ASSERT_TRUE(ended_.wait_for(lock, std::chrono::seconds(20), [&] { return done_ >= others_; }));
                done_ -= others_;
            }
            OV::Host::FxPlug::runThreadWorker(info);
            return;
        }
        OV::Host::FxPlug::runThreadWorker(info);
        std::lock_guard lock(mutex_);
        ++done_;
        ended_.notify_all();
    }
    void stopModalDialog(AppKit::Button*) override {}
    AppKit::Window* getModalDialog() override { return nullptr; }
    void setModalDialog(AppKit::Window*) override {}

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    std::uint64_t others_, done_ = 0;
};

class BlurProgress : public GaussianBlurRender {
protected:
    // Renders the case through `on` with `workers` workers; returns the output
    // pixels and checks the host's progress reports.
    std::vector<std::uint8_t> renderAndCheckReports(Host& on, const ProgressCase& c, std::uint32_t workers) {
        ref.setNumberOfCores(workers);
        ref.progress().reset();
        Image input(on, layout(100, 110, 32));
        std::mt19937 rng(5);
        input.fillRandom(rng);
        Layer out(&on);
        out.allocateBitmap(c.output, 32);
        Leaf leaf(input.layer.get());
        Blur blur(&leaf, c.radius);
        Layer* inputs[1] = {input.layer.get()};
        blur.processCPU(on, out, inputs);
        std::vector<double> expected;
        for (double d : c.done) {
            // Worker 0 of 3 owns the first third of the lines.
            const double lines = c.total - (c.radius.x > 0 ? 8 : 17);
            if (workers == 1 || d - (c.radius.x > 0 ? 0 : 17) < std::floor(lines / 3)) expected.push_back(d);
        }
        const auto reports = ref.progress().reports();
        EXPECT_EQ(reports.size(), expected.size()) << workers << " workers";
        for (std::size_t i = 0; i < std::min(reports.size(), expected.size()); ++i) {
            EXPECT_NEAR(reports[i].percent, 100.0 * expected[i] / c.total, 1e-3);
            EXPECT_EQ(reports[i].taskIndex, 0);
        }
        std::vector<std::uint8_t> pixels;
        for (std::int32_t y = c.output.y0; y < c.output.y1; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(pixelAddress(out, c.output.x0, y));
            pixels.insert(pixels.end(), row, row + 16 * rectWidth(c.output));
        }
        return pixels;
    }
};

TEST_F(BlurProgress, ReportsReachTheHost) {
    for (const ProgressCase& c : kProgressCases) {
        SCOPED_TRACE(c.what);
        for (std::uint32_t workers : {1u, 3u}) renderAndCheckReports(host, c, workers);
    }
}

// Others filter all of worker 0's band; it still reports every line of it,
// in order, and the pixels are those of one worker.
TEST_F(BlurProgress, WorkerZeroReportsTheLinesOthersTookFromItsBand) {
    WorkerZeroLast late(3);
    Host lateHost(&ref, &late);
    for (const ProgressCase& c : kProgressCases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> alone = renderAndCheckReports(host, c, 1);
        EXPECT_EQ(renderAndCheckReports(lateHost, c, 3), alone);
    }
}

// A cancel at any report, or any failed host allocation, ends the render
// with that failure; every intermediate and scratch block goes back.
TEST_F(GaussianBlurRender, CancelAndFailedAllocationsLeaveNothingBehind) {
    std::mt19937 rng(26);
    ref.setNumberOfCores(2);
    Image input(host, layout(128, 128, 32));
    input.fillRandom(rng);
    for (std::uint64_t k : {1u, 2u, 4u, 6u}) {
        SCOPED_TRACE(::testing::Message() << "cancel at report " << k);
        ref.progress().reset();
        ref.progress().cancelAtReport(k);
        host.cancelled = false;
        Image out(host, layout(128, 128, 32));
        EXPECT_THROW(renderBlur(input, out, BlurRadius{4, 4, 0}), OV::Interrupted);
        EXPECT_EQ(ref.memory().leakReport(), "");
    }
    ref.progress().reset();
    host.cancelled = false;
    bool succeeded = false;
    for (std::uint64_t k = 1; !succeeded && k < 40; ++k) {
        SCOPED_TRACE(::testing::Message() << "allocation " << k << " fails");
        ref.memory().clearFailures();
        ref.memory().failAllocation(k);
        Image out(host, layout(128, 128, 32));
        try {
            renderBlur(input, out, BlurRadius{4, 4, 0});
            succeeded = true;
        } catch (const std::bad_alloc&) {
        }
        EXPECT_EQ(ref.memory().leakReport(), "");
    }
    ref.memory().clearFailures();
    EXPECT_TRUE(succeeded);
}

}  // namespace
}  // namespace blurtest
