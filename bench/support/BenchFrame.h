#pragma once
// One 1920x1080 frame of random pixels and a destination, for the row benchmarks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "image/ImageView.h"
#include "image/PixelType.h"

namespace OV::Bench {

inline constexpr int kFrameWidth = 1920, kFrameHeight = 1080;

struct BenchFrame {
    explicit BenchFrame(Image::PixelType t)
        : type(t), bytes(std::size_t(kFrameWidth) * kFrameHeight * Image::pixelSize(t)) {
        src.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
        dst.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
        std::mt19937 rng(1);
        if (Image::sampleTypeOf(t) == Image::SampleType::F32) {
            std::uniform_real_distribution<float> f(0.0f, 1.0f);
            for (std::size_t i = 0; i < bytes / 4; ++i) {
                const float v = f(rng);
                std::memcpy(src.get() + 4 * i, &v, 4);
            }
        } else {
            for (std::size_t i = 0; i < bytes; ++i) src.get()[i] = std::uint8_t(rng());
        }
        std::memset(dst.get(), 0, bytes);
    }
    Image::ImageView view(std::uint8_t* p) const {
        Image::ImageView v;
        v.bounds = Image::Rect{0, 0, kFrameWidth, kFrameHeight};
        v.pixels = p;
        v.rowBytes = std::int64_t(kFrameWidth) * std::int64_t(Image::pixelSize(type));
        return v;
    }
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    Image::PixelType type;
    std::size_t bytes;
    std::unique_ptr<std::uint8_t, Free> src, dst;
};

}  // namespace OV::Bench
