#pragma once
// A generated picture with the statistics of a photograph, for the PNG
// benchmarks: random pixels do not compress at all and flat test cards
// compress far better than footage, so neither times deflate fairly. Detail
// at every scale with less energy at finer ones (value noise over nine
// octaves), colour that drifts slowly, and a little sensor noise; opaque.
// The same width and height always give the same bytes.
#include <cmath>
#include <cstdint>
#include <vector>

namespace OV::Bench {

namespace detail {

inline std::uint32_t hash32(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// Smooth noise in [0, 1] with features `scale` pixels apart.
inline float valueNoise(float x, float y, float scale, std::uint32_t seed) {
    const float gx = x / scale, gy = y / scale;
    const auto ix = static_cast<std::uint32_t>(gx), iy = static_cast<std::uint32_t>(gy);
    float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const auto v = [&](std::uint32_t a, std::uint32_t b) { return float(hash32(a, b, seed) >> 8) / 16777216.0f; };
    const float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * fx;
    const float bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
}

}  // namespace detail

// R, G, B, A bytes per pixel, rows top to bottom, packed.
inline std::vector<std::uint8_t> photoLike(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    std::uint32_t grain = 12345;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const float fx = float(x), fy = float(y);
            float luma = 0, weight = 0, amplitude = 1;
            for (float scale = 512; scale >= 2; scale /= 2, amplitude *= 0.7f) {
                luma += amplitude * detail::valueNoise(fx, fy, scale, static_cast<std::uint32_t>(scale));
                weight += amplitude;
            }
            luma /= weight;
            const float warm = detail::valueNoise(fx, fy, 700, 1001) - 0.5f;
            const float green = detail::valueNoise(fx, fy, 450, 1002) - 0.5f;
            const float rgb[3] = {luma + 0.35f * warm, luma + 0.25f * green, luma - 0.35f * warm};
            std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                grain = grain * 1664525u + 1013904223u;
                const float v = (rgb[c] * 1.6f - 0.3f) * 255.0f + float(int(grain >> 29) - 4) * 0.6f;
                p[c] = static_cast<std::uint8_t>(std::lround(v < 0 ? 0 : v > 255 ? 255 : v));
            }
            p[3] = 255;
        }
    return rgba;
}

}  // namespace OV::Bench
