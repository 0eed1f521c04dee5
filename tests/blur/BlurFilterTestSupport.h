#pragma once
// Shared pieces of the blur filter tests: a reference host with a bound
// adapter, host bitmaps wrapped as layers, and the nodes of one graph.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "OVCommon/OVBase/HostThread.h"
#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "image/CpuFeatures.h"
#include "fximage/GaussianBlurFxPlug.h"
#include "tests/support/HostTestSupport.h"

namespace blurtest {

using Host = OV::Host::FxPlug::Host;
using Layer = OV::Host::FxPlug::Layer;
using Node = OV::Image::FilterBase<Host>;
using Blur = OV::Image::GaussianBlurFilter<Host>;
using Leaf = OV::Image::FilterLayer<Host>;
using OV::Image::BlurRadius;
using OV::Image::Rect;

using testsupport::ThreadTarget;

// Restores the processor's own feature mask when it goes.
class FeatureMask {
public:
    explicit FeatureMask(OV::Image::CpuFeatures mask) { OV::Image::setCpuFeatureOverride(mask); }
    ~FeatureMask() { OV::Image::clearCpuFeatureOverride(); }
};

// A host bitmap and the layer that wraps it (bounds {0, 0, w, h}).
struct Image {
    FxRef<RefHost::HostBitmap> bitmap;
    std::unique_ptr<Layer> layer;

    Image(Host& host, const RefHost::BitmapSpec& shape) : bitmap(RefHost::HostBitmap::make(shape)) {
        if (!bitmap) throw std::runtime_error("test bitmap refused");
        layer = std::make_unique<Layer>(&host, bitmap.get());
    }
    std::uint64_t depth() const { return bitmap->depth(); }
    // Sample c of pixel (x, y) as a double (floats widened, integers as they are).
    double sample(std::int32_t x, std::int32_t y, int c) const {
        const auto* p = static_cast<const std::uint8_t*>(pixelAddress(*layer, x, y));
        if (depth() == 32) {
            float v;
            std::memcpy(&v, p + 4 * c, sizeof v);
            return v;
        }
        return p[c];
    }
    void set(std::int32_t x, std::int32_t y, int c, double v) {
        auto* p = static_cast<std::uint8_t*>(pixelAddress(*layer, x, y));
        if (depth() == 32) {
            const float f = float(v);
            std::memcpy(p + 4 * c, &f, sizeof f);
        } else {
            p[c] = std::uint8_t(v);
        }
    }
    void fillRandom(std::mt19937& rng) {
        const std::int32_t w = std::int32_t(bitmap->width()), h = std::int32_t(bitmap->height());
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    set(x, y, c,
                        depth() == 32 ? std::uniform_real_distribution<double>(0, 1)(rng)
                                      : std::uniform_int_distribution<int>(0, 255)(rng));
    }
    // Every pixel byte of the bounds, row by row.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        const std::size_t row = std::size_t(bitmap->width() * (depth() / 8) * 4);
        for (std::int32_t y = 0; y < std::int32_t(bitmap->height()); ++y) {
            const auto* p = static_cast<const std::uint8_t*>(pixelAddress(*layer, 0, y));
            out.insert(out.end(), p, p + row);
        }
        return out;
    }
};

inline RefHost::BitmapSpec layout(std::uint64_t w, std::uint64_t h, std::uint64_t depth) {
    RefHost::BitmapSpec s;
    s.width = w;
    s.height = h;
    s.depth = depth;
    return s;
}

class BlurHostTest : public ::testing::Test {
protected:
    void TearDown() override {
        testsupport::expectNoLeaks(ref);
    }

    // Renders `last` into the output through the graph driver.
    void render(Node* last, Image& out) { OV::Image::runGraph<Host>(last, host, *out.layer); }

    RefHost::ReferenceHost ref;
    ThreadTarget target;
    Host host{&ref, &target};
};

using Graph = testsupport::NodeOwner<Host>;

}  // namespace blurtest
