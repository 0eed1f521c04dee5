#include "plugin/Rand48.h"

void Rand48::seed(std::int32_t s) {
    const auto u = static_cast<std::uint32_t>(s);
    x_ = {0x330E, static_cast<std::uint16_t>(u & 0xFFFFu), static_cast<std::uint16_t>(u >> 16)};
    a_ = kDefaultMultiplier;
    c_ = kDefaultAddend;
}

const Rand48::State* Rand48::setState(const State& x) {
    saved_ = x_;
    x_ = x;
    a_ = kDefaultMultiplier;
    c_ = kDefaultAddend;
    return &saved_;
}

void Rand48::step(State& x) const {
    // 32-bit partial products: the carry lost in the middle sum only reaches
    // bits above the 48 that are kept.
    const std::uint32_t x0 = x[0], x1 = x[1], x2 = x[2];
    const std::uint32_t a0 = a_[0], a1 = a_[1], a2 = a_[2];
    std::uint32_t g = x0 * a0 + c_;
    const auto n0 = static_cast<std::uint16_t>(g);
    g = (g >> 16) + a0 * x1 + x0 * a1;
    const auto n1 = static_cast<std::uint16_t>(g);
    const auto n2 = static_cast<std::uint16_t>(a0 * x2 + a1 * x1 + a2 * x0 + (g >> 16));
    x = {n0, n1, n2};
}

float Rand48::nextFloat(State& x) const {
    step(x);
    // Exact in double; the only rounding is the final one to float.
    const double d = (static_cast<double>(x[0]) * 0x1p-48 + static_cast<double>(x[1]) * 0x1p-32) +
                     static_cast<double>(x[2]) * 0x1p-16;
    return static_cast<float>(d);
}

std::uint32_t Rand48::nextUint31(State& x) const {
    step(x);
    return (static_cast<std::uint32_t>(x[1]) >> 1) | (static_cast<std::uint32_t>(x[2]) << 15);
}

std::int32_t Rand48::nextInt32(State& x) const {
    step(x);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x[1]) | (static_cast<std::uint32_t>(x[2]) << 16));
}
