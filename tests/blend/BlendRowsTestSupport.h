#pragma once
// Images for the row-driver and band tests: exact-size storage (so ASan sees
// any read or write past an image), chosen row direction, padding and
// misalignment, random content; and the per-pixel expectation built from
// the one-pixel blend steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/Exception.h"
#include "image/ImageView.h"
#include "image/Progress.h"
#include "image/blend/BlendPixel.h"

namespace OV::Image::BlendTest {

struct ImageShape {
    Rect bounds;
    bool bottomUp = false;  // negative row bytes
    int padBytes = 0;       // extra bytes per row
    int misalign = 0;       // bytes before the first pixel
};

class TestImage {
public:
    TestImage(std::size_t pixelBytes, const ImageShape& shape) : pixelBytes_(pixelBytes) {
        view.bounds = shape.bounds;
        if (isEmpty(shape.bounds)) return;  // no storage: reads as the zero pixel
        const std::int64_t w = rectWidth(shape.bounds), h = rectHeight(shape.bounds);
        const std::int64_t stride = w * std::int64_t(pixelBytes) + shape.padBytes;
        storage_.assign(std::size_t(stride * h + shape.misalign), 0xA5);
        std::uint8_t* base = storage_.data() + shape.misalign;
        view.pixels = shape.bottomUp ? base + (h - 1) * stride : base;
        view.rowBytes = shape.bottomUp ? -stride : stride;
    }

    // Random samples: bytes for 8-bit types; floats mostly in 0..1, a few
    // outside, for float types.
    void fillRandom(std::mt19937& rng, bool floats) {
        forEachPixel([&](std::int32_t, std::int32_t, std::uint8_t* p) {
            if (floats) {
                std::uniform_real_distribution<float> d(-0.125f, 1.125f);
                for (int i = 0; i < 4; ++i) {
                    const float v = (rng() % 4 == 0) ? float(rng() % 3) * 0.5f : d(rng);
                    std::memcpy(p + 4 * i, &v, 4);
                }
            } else {
                for (std::size_t i = 0; i < pixelBytes_; ++i) p[i] = std::uint8_t(rng());
            }
        });
    }

    template <class F> void forEachPixel(F f) {
        for (std::int32_t y = view.bounds.y0; y < view.bounds.y1; ++y)
            for (std::int32_t x = view.bounds.x0; x < view.bounds.x1; ++x) f(x, y, at(x, y));
    }

    std::uint8_t* at(std::int32_t x, std::int32_t y) { return pixelPointer(view, x, y, pixelBytes_); }
    bool contains(std::int32_t x, std::int32_t y) const { return insideBounds(view.bounds, x, y); }
    std::vector<std::uint8_t> bytes() const { return storage_; }
    const std::vector<std::uint8_t>& storage() const { return storage_; }

    SourceView source(const std::uint8_t* zero) const {
        SourceView s;
        static_cast<ImageView&>(s) = view;
        s.zeroPixel = zero;
        return s;
    }

    ImageView view;

private:
    std::size_t pixelBytes_;
    std::vector<std::uint8_t> storage_;
};

// A snapshot of an image's pixels by position, for expectations.
struct PixelGrid {
    PixelGrid(TestImage& image, std::size_t pixelBytes) : bounds(image.view.bounds), size(pixelBytes) {
        image.forEachPixel([&](std::int32_t, std::int32_t, std::uint8_t* p) { data.insert(data.end(), p, p + size); });
    }
    const std::uint8_t* at(std::int32_t x, std::int32_t y) const {
        if (!insideBounds(bounds, x, y)) return nullptr;
        const std::int64_t i = (std::int64_t(y) - bounds.y0) * rectWidth(bounds) + (std::int64_t(x) - bounds.x0);
        return data.data() + i * std::int64_t(size);
    }
    Rect bounds;
    std::size_t size;
    std::vector<std::uint8_t> data;
};

// The pixel the portable math gives for one position: each source's pixel
// inside its bounds, the zero pixel outside; mode 41 exchanges them.
template <PixelType T>
std::vector<std::uint8_t> expectedPixel(std::int32_t mode, const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    constexpr std::size_t z = PixelTraits<T>::size;
    alignas(16) std::uint8_t zero[16] = {};
    alignas(16) BlendSample<T> bp[4], sp[4];
    std::memcpy(bp, b ? b : zero, z);
    std::memcpy(sp, s ? s : zero, z);
    std::vector<std::uint8_t> out(z);
    const BlendResult<T> r = blendPixelByMode<T>(mode, bp, sp, opacity);
    if constexpr (PixelTraits<T>::sample == SampleType::U8) {
        for (int i = 0; i < 4; ++i) out[i] = std::uint8_t((r >> (8 * i)) & 0xFFu);
    } else {
        std::memcpy(out.data(), r.v, z);
    }
    return out;
}

// Same bytes, except that any two NaN floats count as equal.
template <PixelType T> bool samePixel(const std::uint8_t* a, const std::uint8_t* b) {
    if constexpr (PixelTraits<T>::sample == SampleType::U8) {
        return std::memcmp(a, b, 4) == 0;
    } else {
        for (int i = 0; i < 4; ++i) {
            float fa, fb;
            std::memcpy(&fa, a + 4 * i, 4);
            std::memcpy(&fb, b + 4 * i, 4);
            if (!(fa != fa && fb != fb) && std::memcmp(&fa, &fb, 4) != 0) return false;
        }
        return true;
    }
}

// Every report, in order; optionally throws OV::Interrupted at report k.
class RecordingProgress : public Progress {
public:
    explicit RecordingProgress(int cancelAt = -1) : cancelAt_(cancelAt) {}
    void update(std::int64_t done, std::int64_t total) override {
        reports.emplace_back(done, total);
        if (int(reports.size()) == cancelAt_) throw OV::Interrupted{};
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;

private:
    int cancelAt_;
};

}  // namespace OV::Image::BlendTest
