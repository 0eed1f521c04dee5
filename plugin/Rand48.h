#pragma once
// The drand48 family's 48-bit linear congruential generator, kept as three
// 16-bit words (low word first) so that every step is exact on any platform.
#include <array>
#include <cstdint>

class Rand48 {
public:
    using State = std::array<std::uint16_t, 3>;

    static constexpr State kDefaultState{0x330E, 0xABCD, 0x1234};
    static constexpr State kDefaultMultiplier{0xE66D, 0xDEEC, 0x0005};
    static constexpr std::uint16_t kDefaultAddend = 0x000B;

    Rand48() = default;
    // The saved state stays with the original: a copy starts with none.
    Rand48(const Rand48& other) : x_(other.x_), a_(other.a_), c_(other.c_) {}
    Rand48& operator=(const Rand48& other) {
        x_ = other.x_;
        a_ = other.a_;
        c_ = other.c_;
        return *this;
    }

    // x := s << 16 | 0x330E; multiplier and addend back to their defaults.
    void seed(std::int32_t s);
    // Saves the current state, loads x, resets multiplier and addend; answers the saved state.
    const State* setState(const State& x);

    // x := (a * x + c) mod 2^48 on an outside state, with this object's a and c.
    void step(State& x) const;
    void step() { step(x_); }

    // The state after one step as a fraction, rounded to single precision:
    // [0, 1], since a state just below 2^48 rounds up to 1.0.
    float nextFloat() { return nextFloat(x_); }
    float nextFloat(State& x) const;
    // Bits 17..47 of the stepped state.
    std::uint32_t nextUint31() { return nextUint31(x_); }
    std::uint32_t nextUint31(State& x) const;
    // Bits 16..47 of the stepped state.
    std::int32_t nextInt32() { return nextInt32(x_); }
    std::int32_t nextInt32(State& x) const;

    const State& state() const noexcept { return x_; }
    const State& multiplier() const noexcept { return a_; }
    std::uint16_t addend() const noexcept { return c_; }
    const State& savedState() const noexcept { return saved_; }

private:
    State x_ = kDefaultState;
    State a_ = kDefaultMultiplier;
    std::uint16_t c_ = kDefaultAddend;
    State saved_{0, 0, 0};
};
