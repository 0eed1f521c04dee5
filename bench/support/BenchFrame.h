/*
 * Allocates a 64-byte-aligned source and destination, each width times height times the pixel
 * size. It fills the source from a generator with a fixed seed, so every run sees the same pixels,
 * and it zeroes the destination. view() wraps either buffer as an image with packed rows and no
 * padding.
 */
#pragma once
// One frame of random pixels (1920x1080 unless told) and a destination, for
// the row benchmarks.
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
    explicit BenchFrame(Image::PixelType t, int w = kFrameWidth, int h = kFrameHeight)
        : type(t), width(w), height(h), bytes(std::size_t(w) * std::size_t(h) * Image::pixelSize(t)) {
        src.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
        dst.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
        std::mt19937 rng(1);
        // Float types take uniform floats in [0, 1], written four bytes at a time so each sample
        // stays in range. Other types take one random byte per byte.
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
        v.bounds = Image::Rect{0, 0, width, height};
        v.pixels = p;
        v.rowBytes = std::int64_t(width) * std::int64_t(Image::pixelSize(type));
        return v;
    }
    // Releases with free, the match for aligned_alloc.
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    Image::PixelType type;
    int width, height;
    std::size_t bytes;
    std::unique_ptr<std::uint8_t, Free> src, dst;
};

}  // namespace OV::Bench
