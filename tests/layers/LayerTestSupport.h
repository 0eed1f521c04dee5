#pragma once
// Shared fixture of the layer and host-thread tests: a reference host and
// an adapter bound to it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "OVCommon/OVBase/HostThread.h"
#include "OVCommon/OVBase/Layer.h"
#include "OVCommon/OVBase/MessageWindow.h"
#include "OVCommon/OVBase/OVHost.h"
#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "tests/support/HostTestSupport.h"

namespace layertest {

using namespace OV::Host::FxPlug;
using OV::Image::Rect;

// The byte every host bitmap holds at (x, y, byte b of the pixel).
inline std::uint8_t pattern(std::uint64_t x, std::uint64_t y, std::uint64_t b) {
    return static_cast<std::uint8_t>(x * 7 + y * 31 + b * 3 + 1);
}

inline FxRef<RefHost::HostBitmap> patternBitmap(RefHost::BitmapSpec spec) {
    FxRef<RefHost::HostBitmap> bitmap = RefHost::HostBitmap::make(spec);
    if (bitmap) bitmap->fill([](std::uint64_t x, std::uint64_t y, std::uint64_t b) { return pattern(x, y, b); });
    return bitmap;
}

// The bytes of pixel (x, y) of a layer.
inline std::vector<std::uint8_t> pixelAt(const Layer& layer, std::int32_t x, std::int32_t y) {
    const auto* p = static_cast<const std::uint8_t*>(pixelAddress(layer, x, y));
    return std::vector<std::uint8_t>(p, p + layerPixelBytes(layer));
}

inline std::vector<std::uint8_t> patternPixel(std::int32_t x, std::int32_t y, std::uint64_t pixelBytes) {
    std::vector<std::uint8_t> v(pixelBytes);
    for (std::uint64_t b = 0; b < pixelBytes; ++b) v[b] = pattern(std::uint64_t(x), std::uint64_t(y), b);
    return v;
}

// The filter object's side of the adapter protocol.
class TestFilter final : public OVHostFxPlug_Plugin {
public:
    explicit TestFilter(FxApiManager* manager) : manager_(manager) {}
    void onThread(const Foundation::Dictionary& info) override {
        ++onThreadCalls;
        runThreadWorker(info);
    }
    void stopModalDialog(AppKit::Button*) override {
        Host host(manager_, this);  // every message works through its own adapter
        closeMessageWindow(host);
    }
    AppKit::Window* getModalDialog() override { return dialog_; }
    void setModalDialog(AppKit::Window* window) override { dialog_ = window; }

    std::atomic<int> onThreadCalls{0};

private:
    FxApiManager* manager_;
    AppKit::Window* dialog_ = nullptr;
};

class HostFixture : public ::testing::Test {
protected:
    void TearDown() override {
        testsupport::expectNoLeaks(ref);
    }

    RefHost::ReferenceHost ref;
    Host host{&ref, nullptr};
};

}  // namespace layertest
