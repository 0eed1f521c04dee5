// vectorLog / vectorExp / vectorPow of each build: bit for bit against the
// scalar model, the listed values, and accuracy against double pow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "BalanceModel.h"
#include "BalanceTestSupport.h"
#include "image/color/VectorMath.h"

namespace {

using namespace balance_test;
namespace model = balance_model;

struct VectorMathBuild {
    IsaLevel level;
    void (*log)(const float*, float*, std::size_t);
    void (*exp)(const float*, float*, std::size_t);
    void (*pow)(const float*, const float*, float*, std::size_t);
};

const VectorMathBuild kBuilds[] = {
    {IsaLevel::SSE2, &sse2::vectorLogArray, &sse2::vectorExpArray, &sse2::vectorPowArray},
    {IsaLevel::SSE4_1, &sse41::vectorLogArray, &sse41::vectorExpArray, &sse41::vectorPowArray},
};

class VectorMath : public ::testing::TestWithParam<VectorMathBuild> {};

const float kInf = std::numeric_limits<float>::infinity();

std::vector<float> specials() {
    return {0.0f,         -0.0f,       1.0f,        -1.0f,        0.5f,        2.0f,          kInf,
            -kInf,        kNaN,        -kNaN,       1e-40f,       1.1754944e-38f, 1.1754942e-38f, 3.4028235e38f,
            0.70710677f,  0.7071067f,  88.37626f,   88.37627f,    -88.37626f,  -87.68313f,    -87.6831f,
            88.72284f,    -100.0f,     100.0f,      1e-45f,       65535.0f,    255.0f,        0.1f};
}

// About a million inputs: every special, random bit patterns (all exponents,
// NaNs and negatives) and random values in the ranges the rows use.
std::vector<float> inputs(std::uint32_t seed, float lo, float hi) {
    std::mt19937 g(seed);
    std::vector<float> v = specials();
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> range(lo, hi);
    while (v.size() < (1u << 19)) v.push_back(model::floatOf(bits(g)));
    while (v.size() < (1u << 20)) v.push_back(range(g));
    return v;
}

TEST_P(VectorMath, LogMatchesModelBitForBit) {
    const VectorMathBuild b = GetParam();
    BALANCE_REQUIRE_BUILD(b.level);
    const std::vector<float> x = inputs(1, 0.0f, 4.0f);
    std::vector<float> out(x.size());
    b.log(x.data(), out.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(model::bitsOf(out[i]), model::bitsOf(model::log(x[i]))) << "x = " << x[i];
}

TEST_P(VectorMath, ExpMatchesModelBitForBit) {
    const VectorMathBuild b = GetParam();
    BALANCE_REQUIRE_BUILD(b.level);
    const std::vector<float> t = inputs(2, -100.0f, 100.0f);
    std::vector<float> out(t.size());
    b.exp(t.data(), out.data(), t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        ASSERT_EQ(model::bitsOf(out[i]), model::bitsOf(model::exp(t[i]))) << "t = " << t[i];
}

TEST_P(VectorMath, PowMatchesModelBitForBit) {
    const VectorMathBuild b = GetParam();
    BALANCE_REQUIRE_BUILD(b.level);
    const std::vector<float> x = inputs(3, 0.0f, 2.0f);
    std::vector<float> e = inputs(4, 0.0f, 8.0f);
    // Exponents as the rows see them: 0 and above, the largest 999.99994.
    const float fixed[] = {0.0f, 1.0f, 999.99994f, 0.5f, 2.2f, 0.45454544f};
    for (std::size_t i = 0; i < e.size(); ++i)
        e[i] = i % 7 == 0 ? fixed[i / 7 % 6] : std::fabs(e[i]) > 1000.0f || std::isnan(e[i]) ? 3.0f : std::fabs(e[i]);
    std::vector<float> out(x.size());
    b.pow(x.data(), e.data(), out.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(model::bitsOf(out[i]), model::bitsOf(model::pow(x[i], e[i]))) << x[i] << " ^ " << e[i];
}

// The power function's values at these inputs (exponent 0 and 999.99994,
// zero, infinity, NaN and a negative lane among them), exact.
TEST_P(VectorMath, ListedValues) {
    const VectorMathBuild b = GetParam();
    BALANCE_REQUIRE_BUILD(b.level);
    struct Pow {
        float x, e, r;
    };
    const Pow pows[] = {
        {0.25f, 0.5f, 0.5f},         {1.0f, 0.5f, 1.0f},          {2.0f, 2.0f, 4.0f},
        {0.5f, 0.45454544f, 0.72974f}, {0.5f, 2.2f, 0.21763764f}, {0.5f, 999.99994f, 0.0f},
        {0.999f, 999.99994f, 0.36770016f}, {0.9999f, 999.99994f, 0.9048179f}, {1.0f, 999.99994f, 1.0f},
        {0.0f, 0.0f, 1.0f},          {-0.0f, 0.0f, 1.0f},         {0.0f, 0.5f, 0.0f},
        {-0.0f, 3.0f, 0.0f},         {0.3f, 0.0f, 1.0f},          {kInf, 1.0f, 2.4061436e38f},
        {kNaN, 1.0f, 1.1754907e-38f}, {kNaN, 2.2f, 0.0f},         {-0.25f, 0.5f, 2.4061436e38f},
        {1.0f, 7.0f, 1.0f},
    };
    for (const Pow& p : pows) {
        float r;
        b.pow(&p.x, &p.e, &r, 1);
        EXPECT_EQ(model::bitsOf(r), model::bitsOf(p.r)) << p.x << " ^ " << p.e << " gave " << r;
    }
    // Subnormal and NaN lanes are raised as the smallest normal.
    const float xs[3] = {1e-40f, 1.1754944e-38f, kNaN}, es[3] = {0.7f, 0.7f, 0.7f};
    float rs[3];
    b.pow(xs, es, rs, 3);
    EXPECT_EQ(model::bitsOf(rs[0]), model::bitsOf(rs[1]));
    EXPECT_EQ(model::bitsOf(rs[2]), model::bitsOf(rs[1]));

    float r;
    const float one = 1.0f, zero = 0.0f, hi = 88.37626f, inf = kInf, nan = kNaN, low = -87.68313f;
    b.log(&one, &r, 1);
    EXPECT_EQ(model::bitsOf(r), 0u);
    b.exp(&zero, &r, 1);
    EXPECT_EQ(r, 1.0f);
    b.exp(&hi, &r, 1);
    EXPECT_EQ(r, 2.4061436e38f);
    b.exp(&nan, &r, 1);
    EXPECT_EQ(r, 2.4061436e38f);
    b.exp(&low, &r, 1);
    EXPECT_EQ(model::bitsOf(r), 0u);
    b.log(&inf, &r, 1);
    EXPECT_EQ(r, 88.72284f);
    const float minusOne = -1.0f;
    b.log(&minusOne, &r, 1);
    EXPECT_EQ(model::bitsOf(r), 0xFFFFFFFFu);
    // The bound is 88.37626 as written, not the float nearest 127.5 ln 2 (one
    // unit above it): that input is clamped as well, the one below is not.
    const float nearest = static_cast<float>(127.5 * std::log(2.0)), below = std::nextafter(hi, 0.0f);
    b.exp(&nearest, &r, 1);
    EXPECT_EQ(r, 2.4061436e38f);
    b.exp(&below, &r, 1);
    EXPECT_LT(r, 2.4061436e38f);
}

// Accuracy against double pow where the result is a normal float: within
// a few units in the last place, plus what the rounding of e * ln x costs.
TEST_P(VectorMath, PowAccuracyAgainstDouble) {
    const VectorMathBuild b = GetParam();
    BALANCE_REQUIRE_BUILD(b.level);
    std::mt19937 g(5);
    std::uniform_real_distribution<float> lx(-20.0f, 20.0f), le(0.0f, 4.0f);
    std::vector<float> x, e;
    for (int i = 0; i < 200000; ++i) {
        x.push_back(std::exp2(lx(g)));
        e.push_back(le(g));
    }
    std::vector<float> out(x.size());
    b.pow(x.data(), e.data(), out.data(), x.size());
    double worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double want = std::pow(double(x[i]), double(e[i]));
        const double t = std::fabs(double(e[i]) * std::log(double(x[i])));
        const double rel = std::fabs(out[i] - want) / want;
        const double ulps = rel / std::ldexp(1.0, -23);
        const double allowed = 4.0 + t;  // ~1 ulp of the product e * ln x per unit of t
        worst = std::max(worst, ulps / allowed);
        ASSERT_LE(ulps, allowed) << x[i] << " ^ " << e[i] << " = " << out[i] << " want " << want;
    }
    RecordProperty("worstFractionOfEnvelope", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Builds, VectorMath, ::testing::ValuesIn(kBuilds), [](const auto& info) {
    return std::string(info.param.level == IsaLevel::SSE2 ? "SSE2" : "SSE41");
});

}  // namespace
