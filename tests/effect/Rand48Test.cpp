// Rand48 against glibc's reentrant drand48 family, which implements the same
// recurrence and the same 48-bit fraction.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>

#include "plugin/Rand48.h"

namespace {

// Count of draws compared per form; all forms start from the same default state, so a mismatch's
// index pins the first step where they part.
constexpr int kSteps = 100000;

// Builds a glibc buffer whose state is x; seed48_r also sets glibc's default multiplier and
// addend, so both sides step by the same recurrence.
drand48_data seededGlibc(Rand48::State x) {
    drand48_data data{};
    unsigned short seed[3] = {x[0], x[1], x[2]};
    seed48_r(seed, &data);
    return data;
}

TEST(Rand48, FirstValuesFromTheDefaultState) {
    Rand48 r;
    EXPECT_EQ(r.nextFloat(), 0.39646477f);
    EXPECT_EQ(r.nextFloat(), 0.84048539f);
    EXPECT_EQ(r.nextFloat(), 0.35333610f);
}

// For each form, a fresh generator and glibc buffer step in lockstep; floats are compared as bit
// patterns, so the float must equal glibc's double narrowed to single precision, bit for bit.
TEST(Rand48, OwnStateMatchesGlibcBufferForms) {
    for (const char* form : {"drand48", "lrand48", "mrand48"}) {
        SCOPED_TRACE(form);
        Rand48 r;
        drand48_data data = seededGlibc(Rand48::kDefaultState);
        for (int i = 0; i < kSteps; ++i) {
            if (form[0] == 'd') {
                double d = 0;
                drand48_r(&data, &d);
                const float f = r.nextFloat();
                ASSERT_EQ(std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(static_cast<float>(d))) << i;
            } else if (form[0] == 'l') {
                long v = 0;
                lrand48_r(&data, &v);
                ASSERT_EQ(r.nextUint31(), static_cast<std::uint32_t>(v)) << i;
            } else {
                long v = 0;
                mrand48_r(&data, &v);
                ASSERT_EQ(r.nextInt32(), static_cast<std::int32_t>(v)) << i;
            }
        }
    }
}

// Here the buffer supplies only multiplier and addend; the state lives in ours and theirs, and i %
// 3 rotates through the three argument forms over it.
TEST(Rand48, OutsideStateMatchesGlibcArgumentForms) {
    const Rand48 r;
    drand48_data data = seededGlibc(Rand48::kDefaultState);
    Rand48::State ours{0x1234, 0x5678, 0x9ABC};
    unsigned short theirs[3] = {0x1234, 0x5678, 0x9ABC};
    for (int i = 0; i < kSteps; ++i) {
        switch (i % 3) {
        case 0: {
            double d = 0;
            erand48_r(theirs, &data, &d);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r.nextFloat(ours)),
                      std::bit_cast<std::uint32_t>(static_cast<float>(d))) << i;
            break;
        }
        case 1: {
            long v = 0;
            nrand48_r(theirs, &data, &v);
            ASSERT_EQ(r.nextUint31(ours), static_cast<std::uint32_t>(v)) << i;
            break;
        }
        default: {
            long v = 0;
            jrand48_r(theirs, &data, &v);
            ASSERT_EQ(r.nextInt32(ours), static_cast<std::int32_t>(v)) << i;
        }
        }
        // Matching words after every call show that each form advances the outside state exactly
        // one step.
        ASSERT_EQ(ours[0], theirs[0]);
        ASSERT_EQ(ours[1], theirs[1]);
        ASSERT_EQ(ours[2], theirs[2]);
    }
    EXPECT_EQ(r.state(), Rand48::kDefaultState);  // the object's own state is untouched
}

TEST(Rand48, SeedSetStateAndCopy) {
    Rand48 r;
    // Trace: -2 as 32 bits is 0xFFFFFFFE, giving words 0xFFFE and 0xFFFF above the fixed low word
    // 0x330E.
    r.seed(-2);  // high word by logical shift
    EXPECT_EQ(r.state(), (Rand48::State{0x330E, 0xFFFE, 0xFFFF}));
    drand48_data data{};
    srand48_r(-2, &data);
    long v = 0;
    lrand48_r(&data, &v);
    EXPECT_EQ(r.nextUint31(), static_cast<std::uint32_t>(v));

    const Rand48::State before = r.state();
    // setState hands back the previous state it keeps, and leaves multiplier and addend at their
    // defaults.
    const Rand48::State* saved = r.setState({1, 2, 3});
    EXPECT_EQ(*saved, before);
    EXPECT_EQ(r.state(), (Rand48::State{1, 2, 3}));
    EXPECT_EQ(r.multiplier(), Rand48::kDefaultMultiplier);
    EXPECT_EQ(r.addend(), Rand48::kDefaultAddend);

    const Rand48 copy = r;
    EXPECT_EQ(copy.state(), r.state());
    // The copy carries the current state but not the kept one, which reads as zeros.
    EXPECT_EQ(copy.savedState(), (Rand48::State{0, 0, 0}));
}

// The successor state 2^48 - 1 is the largest fraction, 1 - 2^-48, which rounds to 1.0f in single
// precision.
TEST(Rand48, StateJustBelowTwoTo48GivesOne) {
    Rand48 r;
    // a * x + c = 2^48 - 1 (mod 2^48) has the solution x = (2^48 - 1 - c) * a^-1.
    const std::uint64_t a = 0x5DEECE66DULL, c = 0xB, mask = (1ULL << 48) - 1;
    std::uint64_t inv = 1;  // Newton iteration for the inverse of odd a mod 2^48
    // Starting from 1, correct modulo 2, each step doubles the correct low bits: 2, 4, ..., 64,
    // covering all 48.
    for (int i = 0; i < 6; ++i) inv = (inv * (2 - a * inv)) & mask;
    const std::uint64_t x = ((mask - c) * inv) & mask;
    // Words are stored low first, the same order as the seed test's 0x330E in word 0.
    Rand48::State s{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(x >> 16),
                    static_cast<std::uint16_t>(x >> 32)};
    EXPECT_EQ(r.nextFloat(s), 1.0f);
    EXPECT_EQ(s, (Rand48::State{0xFFFF, 0xFFFF, 0xFFFF}));
}

}  // namespace
