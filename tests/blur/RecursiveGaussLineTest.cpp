// The line filter's two builds against the scalar model: exact sums and
// stores, the builds' agreement, stores at the edges of the integer ranges,
// bad lines, and the build choice through the CPU feature override.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "image/CpuFeatures.h"
#include "image/RecursiveGauss.h"
#include "tests/blur/GaussReference.h"

namespace OV::Image::test {
namespace {

struct LineCase {
    int order;
    double sigma;
    std::int64_t length, offset, count;  // L, a, M
    std::int64_t srcStride, dstStride;   // samples between pixels
    std::size_t shift;                   // bytes off 16-byte alignment
};

// Short and long lines, offsets, column-like and backwards strides, sigmas
// from below the clamp to beyond the line, all three orders.
const LineCase kLineCases[] = {
    {0, 0.0005, 9, 0, 9, 4, 4, 0},   {0, 0.5, 1, 0, 1, 4, 4, 0},     {1, 0.5, 1, 0, 1, 4, 4, 0},
    {0, 1.0, 37, 0, 37, 4, 4, 0},    {0, 2.7, 64, 2, 62, 4, 4, 0},   {0, 5.0, 40, 7, 20, 12, 8, 4},
    {0, 30.0, 50, 3, 47, -4, 4, 0},  {1, 3.0, 45, 0, 45, 4, -8, 8},  {2, 4.0, 70, 5, 60, 20, 4, 0},
    {1, 12.5, 33, 1, 31, 4, 4, 4},   {2, 0.8, 17, 16, 1, 4, 4, 0},   {0, 100.0, 300, 10, 280, 4, 4, 0},
    {2, 50.0, 200, 0, 200, -12, -4, 4}, {0, 7.0, 25, 25, 0, 4, 4, 0},
};

template <SampleType S> void checkAgainstModel(const LineCase& lc, std::mt19937& rng) {
    SCOPED_TRACE(::testing::Message() << "order " << lc.order << " sigma " << lc.sigma << " L " << lc.length
                                      << " a " << lc.offset << " M " << lc.count << " type " << int(S));
    const RecursiveGaussCoefficients k(lc.order, lc.sigma);
    PixelLine<S> src(lc.length, lc.srcStride, lc.shift);
    fillRandom(src, rng);
    const std::int64_t M = std::max<std::int64_t>(lc.count, 1);
    for (Build build : {Build::Portable, Build::SSE2}) {
        PixelLine<S> dst(M, lc.dstStride, lc.shift);
        PixelLine<S> expect(M, lc.dstStride, lc.shift);
        const std::vector<double> scratch = runBuild(build, src, dst, lc.offset, lc.count, k);
        for (int c = 0; c < 4; ++c) {
            const std::vector<double> s = modelScratch(src.channel(c), lc.offset, k, build);
            for (std::int64_t j = 0; j < lc.count; ++j) expect.set(j, c, modelStore<S>(s[lc.offset + j] * k.J, build));
            // The unscaled sums pin the summation order down to the last bit.
            if (build == Build::SSE2 || c == 3) {
                for (std::int64_t t = 0; t < lc.length; ++t) {
                    const double got = build == Build::SSE2 ? scratch[4 * t + c] : scratch[t];
                    ASSERT_EQ(got, s[t]) << (build == Build::SSE2 ? "sse2" : "portable") << " channel " << c << " t " << t;
                }
            }
        }
        EXPECT_EQ(dst.bytes, expect.bytes) << (build == Build::SSE2 ? "sse2" : "portable");
    }
}

template <SampleType S> void checkAllCases() {
    std::mt19937 rng(1234 + int(S));
    for (const LineCase& lc : kLineCases) checkAgainstModel<S>(lc, rng);
}

// Both builds are exact against the model of their own summation order and
// store; bytes outside the written pixels stay zero.
TEST(RecursiveGaussLine, BuildsMatchModelU8) { checkAllCases<SampleType::U8>(); }
TEST(RecursiveGaussLine, BuildsMatchModelU15) { checkAllCases<SampleType::U15>(); }
TEST(RecursiveGaussLine, BuildsMatchModelU16) { checkAllCases<SampleType::U16>(); }
TEST(RecursiveGaussLine, BuildsMatchModelF32) { checkAllCases<SampleType::F32>(); }

// The two builds agree: float within one unit in the last place, integers
// within one and only where u lies next to a half.
template <SampleType S> void checkBuildsAgree() {
    std::mt19937 rng(99);
    for (const LineCase& lc : kLineCases) {
        const RecursiveGaussCoefficients k(lc.order, lc.sigma);
        PixelLine<S> src(lc.length, 4);
        fillRandom(src, rng);
        PixelLine<S> p(std::max<std::int64_t>(lc.count, 1), 4), v(std::max<std::int64_t>(lc.count, 1), 4);
        runBuild(Build::Portable, src, p, lc.offset, lc.count, k);
        runBuild(Build::SSE2, src, v, lc.offset, lc.count, k);
        for (int c = 0; c < 4; ++c) {
            const std::vector<double> u = modelSums(src.channel(c), lc.offset, lc.count, k, Build::Portable);
            for (std::int64_t j = 0; j < lc.count; ++j) {
                const double a = double(p.get(j, c)), b = double(v.get(j, c));
                if constexpr (S == SampleType::F32) {
                    EXPECT_LE(std::fabs(a - b), std::fabs(double(std::nextafter(float(a), INFINITY)) - a))
                        << "sigma " << lc.sigma << " j " << j;
                } else if (a != b) {
                    EXPECT_EQ(std::fabs(a - b), 1.0) << "sigma " << lc.sigma << " j " << j;
                    const double half = std::floor(u[j]) + 0.5;
                    // Within the single-precision rounding of u, and for 16 bits of
                    // its shift by 32768.
                    const double shifted = S == SampleType::U8 ? 0.0 : 32768.0;
                    EXPECT_LE(std::fabs(u[j] - half), 1e-9 + (std::fabs(u[j]) + shifted) * 0x1p-23) << "u " << u[j];
                }
            }
        }
    }
}
TEST(RecursiveGaussLine, BuildsAgreeU8) { checkBuildsAgree<SampleType::U8>(); }
TEST(RecursiveGaussLine, BuildsAgreeU15) { checkBuildsAgree<SampleType::U15>(); }
TEST(RecursiveGaussLine, BuildsAgreeU16) { checkBuildsAgree<SampleType::U16>(); }
TEST(RecursiveGaussLine, BuildsAgreeF32) { checkBuildsAgree<SampleType::F32>(); }

// A record that copies the line times `scale`: u = x * scale exactly.
RecursiveGaussCoefficients scaling(double scale) {
    RecursiveGaussCoefficients k(0, 0.0);
    k.p0 = 1;
    k.p1 = k.p2 = k.p3 = k.q1 = k.q2 = k.q3 = k.q4 = k.d1 = k.d2 = k.d3 = k.d4 = 0;
    k.J = scale;
    return k;
}

struct StoreCase {
    SampleType type;
    double x, scale;
    double portable, sse2;
};
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const StoreCase kStoreCases[] = {
    {SampleType::U8, 5, 0.5, 3, 2},              // 2.5: half up against half to even
    {SampleType::U8, 7, 0.5, 4, 4},              // 3.5
    {SampleType::U8, 3, -1, 0, 0},               // -3
    {SampleType::U8, 200, 1.5, 255, 255},        // 300
    {SampleType::U8, 200, 1e30, 255, 255},       // far above: no wrap to 0
    {SampleType::U8, 200, kNaN, 0, 0},           // NaN stores 0
    {SampleType::U15, 5, 0.5, 3, 2},
    {SampleType::U15, 30000, 2, 32768, 32768},   // the U15 cap
    {SampleType::U15, 32768, 1, 32768, 32768},
    {SampleType::U15, 30000, 1e30, 32768, 32768},
    {SampleType::U15, 3, -1, 0, 0},
    {SampleType::U15, 30000, kNaN, 0, 0},
    {SampleType::U16, 5, 0.5, 3, 2},
    {SampleType::U16, 60000, 2, 65535, 65535},
    {SampleType::U16, 65535, 1, 65535, 65535},
    {SampleType::U16, 60000, 1e30, 65535, 65535},
    {SampleType::U16, 3, -1, 0, 0},
    {SampleType::U16, 60000, kNaN, 0, 0},
    {SampleType::U16, 40001, 0.5, 20001, 20000},  // 20000.5
};

template <SampleType S> void checkStore(const StoreCase& sc) {
    const RecursiveGaussCoefficients k = scaling(sc.scale);
    PixelLine<S> src(3, 4);
    for (std::int64_t t = 0; t < 3; ++t)
        for (int c = 0; c < 4; ++c) src.set(t, c, Sample<S>(sc.x));
    for (Build build : {Build::Portable, Build::SSE2}) {
        PixelLine<S> dst(3, 4);
        runBuild(build, src, dst, 0, 3, k);
        for (std::int64_t t = 0; t < 3; ++t)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(double(dst.get(t, c)), build == Build::SSE2 ? sc.sse2 : sc.portable)
                    << "type " << int(S) << " x " << sc.x << " scale " << sc.scale << " build " << int(build);
    }
}

TEST(RecursiveGaussLine, IntegerStores) {
    for (const StoreCase& sc : kStoreCases) {
        switch (sc.type) {
        case SampleType::U8: checkStore<SampleType::U8>(sc); break;
        case SampleType::U15: checkStore<SampleType::U15>(sc); break;
        default: checkStore<SampleType::U16>(sc); break;
        }
    }
}

// sigma at or below 0.001 copies integer lines exactly and floats to within
// rounding, in both builds.
template <SampleType S> void checkCopies() {
    std::mt19937 rng(7);
    for (double sigma : {0.0, 0.0005, 0.001}) {
        const RecursiveGaussCoefficients k(0, sigma);
        PixelLine<S> src(300, 4);
        fillRandom(src, rng);
        src.set(0, 0, 0);
        src.set(1, 1, Sample<S>(S == SampleType::F32 ? 1.0 : integerMax(S)));
        for (Build build : {Build::Portable, Build::SSE2}) {
            PixelLine<S> dst(300, 4);
            runBuild(build, src, dst, 0, 300, k);
            if constexpr (S == SampleType::F32) {
                for (std::int64_t t = 0; t < 300; ++t)
                    for (int c = 0; c < 4; ++c)
                        EXPECT_NEAR(dst.get(t, c), src.get(t, c), 2e-7 * std::fabs(src.get(t, c)));
            } else {
                EXPECT_EQ(dst.bytes, src.bytes) << "sigma " << sigma << " build " << int(build);
            }
        }
    }
}
TEST(RecursiveGaussLine, TinySigmaCopies) {
    checkCopies<SampleType::U8>();
    checkCopies<SampleType::U15>();
    checkCopies<SampleType::U16>();
    checkCopies<SampleType::F32>();
}

// A destination range starting at a = 2 gives exactly the full line's
// results from position 2 on; filtering in place gives the out-of-place result.
TEST(RecursiveGaussLine, OffsetAndInPlace) {
    std::mt19937 rng(5);
    const RecursiveGaussCoefficients k(0, 3.0);
    PixelLine<SampleType::F32> src(50, 4);
    fillRandom(src, rng);
    for (Build build : {Build::Portable, Build::SSE2}) {
        PixelLine<SampleType::F32> full(50, 4), tail(48, 4);
        runBuild(build, src, full, 0, 50, k);
        runBuild(build, src, tail, 2, 48, k);
        EXPECT_EQ(0, std::memcmp(tail.pixel(0), full.pixel(2), 48 * 16));

        PixelLine<SampleType::F32> inPlace(50, 4);
        for (std::int64_t t = 0; t < 50; ++t)
            for (int c = 0; c < 4; ++c) inPlace.set(t, c, src.get(t, c));
        runBuild(build, inPlace, inPlace, 0, 50, k);
        EXPECT_EQ(inPlace.bytes, full.bytes);
    }
}

// Lines run together give exactly what they give one by one: columns side
// by side and rows a padded row apart, every group size the builds
// dispatch (up to 17 lines), an offset and a shorter destination, out of
// place and in place, on the 16-byte grid (float streaming) and off it, and
// grey images (three equal channels, either three) whose groups compute one
// pair of channels, also with each line's last pixel not grey: its middle
// sample differs from its neighbours (RGBA's blue, ARGB's red), on rows 68
// pixels wide, which leave no sample-by-sample tail after the 8-bit check's
// four-pixel steps.
template <SampleType S> void checkLinesInFlight() {
    using T = Sample<S>;
    std::mt19937 rng(77 + int(S));
    const RecursiveGaussCoefficients k(0, 4.0);
    // Samples, rows padded; lines longer than the stretches of 64 samples the
    // SSE2 filter runs at a time.
    constexpr std::int64_t kWidth = 68, kHeight = 67, kRow = 4 * kWidth + 8;
    for (const bool columns : {true, false})
        for (const std::int64_t count : {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17})
            for (const std::int64_t shift : {0, 1})
                for (const bool inPlace : {false, true})
                // None, samples 0-2 equal, samples 1-3 equal, either but the last pixel's sample 2 (3) or 1 (4).
                for (const int grey : {0, 1, 2, 3, 4}) {
                    const std::int64_t lines = columns ? kWidth : kHeight;
                    if (count > lines - shift) continue;
                    SCOPED_TRACE(::testing::Message() << (columns ? "columns " : "rows ") << count << " shift "
                                                      << shift << (inPlace ? " in place" : "") << " grey " << grey);
                    std::vector<T> src(std::size_t(kRow * kHeight)), group, single;
                    for (T& v : src) v = randomSample<S>(rng);
                    // Every pixel the lines read starts at shift (mod 4).
                    const int firstEqual = grey == 2 || grey == 4 ? 1 : 0;
                    for (std::size_t p = std::size_t(shift); grey && p + 3 < src.size(); p += 4)
                        for (int c = 1; c < 3; ++c) src[p + std::size_t(firstEqual + c)] = src[p + std::size_t(firstEqual)];
                    for (std::int64_t i = 0; grey >= 3 && i < (columns ? kWidth : kHeight); ++i) {
                        const std::int64_t last = columns ? (kHeight - 1) * kRow + 4 * i : i * kRow + 4 * (kWidth - 1);
                        T& v = src[std::size_t(last + shift + (grey == 3 ? 2 : 1))];
                        v = v == T(0) ? T(1) : T(0);
                    }
                    group = inPlace ? src : std::vector<T>(src.size(), T(0));
                    single = group;
                    for (IsaLevel level : {IsaLevel::Portable, IsaLevel::SSE2}) {
                        GaussLine line;
                        line.type = S;
                        line.sourceLength = columns ? kHeight : kWidth;
                        line.offset = 2;
                        line.destinationLength = line.sourceLength - 3;
                        line.sourceStride = line.destinationStride = columns ? kRow : 4;
                        const std::int64_t step = columns ? 4 : kRow;
                        const std::int64_t first = shift * step + shift;  // shift 1: a sample off the 16-byte grid
                        std::vector<double> scratch(recursiveGaussScratchCount(level, line.sourceLength) *
                                                    std::size_t(gaussLinesInFlight(S)));
                        line.scratch = scratch;
                        std::vector<T> g = group, o = single;
                        line.source = (inPlace ? g.data() : src.data()) + first;
                        line.destination = g.data() + first;
                        recursiveGaussPixelLines(level, line, count, step, step, k);
                        for (std::int64_t i = 0; i < count; ++i) {
                            GaussLine one = line;
                            one.source = (inPlace ? o.data() : src.data()) + first + i * step;
                            one.destination = o.data() + first + i * step;
                            recursiveGaussPixelLine(level, one, k);
                        }
                        ASSERT_EQ(0, std::memcmp(g.data(), o.data(), g.size() * sizeof(T)))
                            << (level == IsaLevel::SSE2 ? "sse2" : "portable");
                    }
                }
}
TEST(RecursiveGaussLine, LinesInFlightMatchOneByOneU8) { checkLinesInFlight<SampleType::U8>(); }
TEST(RecursiveGaussLine, LinesInFlightMatchOneByOneU16) { checkLinesInFlight<SampleType::U16>(); }
TEST(RecursiveGaussLine, LinesInFlightMatchOneByOneF32) { checkLinesInFlight<SampleType::F32>(); }

// 8-bit rows grey but for one pixel near their end, through the multi-line
// entry (as the blur's row pass calls it), against the portable build. Widths
// that are a multiple of 4 and not of 64 leave no sample-by-sample tail after
// the four-pixel steps, so the difference must be seen in the last vectors.
// RGBA: blue differs from R = G; ARGB: red differs from G = B (samples 1-3).
TEST(RecursiveGaussLine, RowsGreyButNearTheirEndKeepTheirColour) {
    const RecursiveGaussCoefficients k(0, 2.0);
    for (const std::int64_t width : {4, 8, 60, 64, 68, 124, 132, 196, 300, 69, 70})
        for (const bool argb : {false, true})
            for (const std::int64_t fromEnd : {1, 2}) {
                if (fromEnd > width) continue;
                SCOPED_TRACE(::testing::Message() << "width " << width << (argb ? " ARGB" : " RGBA") << " pixel "
                                                  << width - fromEnd);
                PixelLine<SampleType::U8> src(width, 4), portable(width, 4), lines(width, 4);
                for (std::int64_t t = 0; t < width; ++t)
                    for (int c = 0; c < 4; ++c) src.set(t, c, c == (argb ? 0 : 3) ? 255 : 100);
                src.set(width - fromEnd, argb ? 1 : 2, 200);
                runBuild(Build::Portable, src, portable, 0, width, k);
                std::vector<double> scratch(recursiveGaussScratchCount(IsaLevel::SSE2, width));
                GaussLine line;
                line.source = src.pixel(0);
                line.destination = lines.pixel(0);
                line.scratch = scratch;
                line.type = SampleType::U8;
                line.sourceLength = line.destinationLength = width;
                line.sourceStride = line.destinationStride = 4;
                recursiveGaussPixelLines(IsaLevel::SSE2, line, 1, 0, 0, k);
                EXPECT_EQ(lines.bytes, portable.bytes);
                if (width == 68 && !argb && fromEnd == 2) {  // the reported case: sigma 2, pixel 66 blue = 200
                    const std::uint8_t* p = lines.pixel(66);
                    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{100, 100, 126, 255}));
                }
            }
}

// Groups are refused before anything is read or written: a negative count,
// a scratch too small for the lines run together, a last line whose offset
// cannot be formed; a count of 0 does nothing.
TEST(RecursiveGaussLine, RejectsBadGroups) {
    const RecursiveGaussCoefficients k(0, 2.0);
    std::vector<std::uint8_t> src(4 * 16 * 20, 7), dst(src.size(), 0xAB);
    for (IsaLevel level : {IsaLevel::Portable, IsaLevel::SSE2}) {
        SCOPED_TRACE(level == IsaLevel::SSE2 ? "sse2" : "portable");
        std::vector<double> scratch(recursiveGaussScratchCount(level, 20));  // one line's worth
        GaussLine line;
        line.source = src.data();
        line.destination = dst.data();
        line.scratch = scratch;
        line.type = SampleType::U8;
        line.sourceLength = line.destinationLength = 20;
        line.sourceStride = line.destinationStride = 4 * 16;  // columns of a 16-pixel-wide image
        EXPECT_THROW(recursiveGaussPixelLines(level, line, -1, 4, 4, k), std::invalid_argument);
        recursiveGaussPixelLines(level, line, 0, 4, 4, k);
        EXPECT_EQ(dst, std::vector<std::uint8_t>(dst.size(), 0xAB));
        const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2 + 1;  // twice it overflows
        EXPECT_THROW(recursiveGaussPixelLines(level, line, 3, huge, 4, k), std::invalid_argument);
        EXPECT_THROW(recursiveGaussPixelLines(level, line, 3, 4, huge, k), std::invalid_argument);
        if (level == IsaLevel::SSE2) {
            EXPECT_THROW(recursiveGaussPixelLines(level, line, 16, 4, 4, k), std::invalid_argument);
            EXPECT_EQ(dst, std::vector<std::uint8_t>(dst.size(), 0xAB));
        }
        recursiveGaussPixelLines(level, line, 1, 4, 4, k);  // one line fits
        EXPECT_NE(dst, std::vector<std::uint8_t>(dst.size(), 0xAB));
        std::fill(dst.begin(), dst.end(), std::uint8_t(0xAB));
    }
}

// Lines outside the filter's preconditions are refused before anything is
// read or written.
TEST(RecursiveGaussLine, RejectsBadLines) {
    const RecursiveGaussCoefficients k(0, 2.0);
    std::vector<std::uint8_t> src(40, 9), dst(40, 1);
    std::vector<double> scratch(40);
    const auto line = [&](std::int64_t L, std::int64_t a, std::int64_t M, std::size_t scratchCount) {
        GaussLine g;
        g.source = src.data();
        g.destination = dst.data();
        g.scratch = std::span<double>(scratch.data(), scratchCount);
        g.sourceLength = L, g.offset = a, g.destinationLength = M;
        g.sourceStride = g.destinationStride = 4;
        return g;
    };
    const GaussLine bad[] = {
        line(0, 0, 0, 40), line(-1, 0, 0, 40), line(10, -1, 2, 40), line(10, 0, 11, 40), line(10, 8, 3, 40),
        line(10, 11, 0, 40), line(10, 0, -1, 40), line(10, 0, 10, 9),
    };
    for (const GaussLine& g : bad) {
        EXPECT_THROW(portable::recursiveGaussLine(g, k), std::invalid_argument);
        EXPECT_THROW(sse2::recursiveGaussLine(g, k), std::invalid_argument);
    }
    GaussLine g = line(10, 0, 10, 39);  // SSE2 needs four doubles per pixel
    EXPECT_NO_THROW(portable::recursiveGaussLine(g, k));
    EXPECT_THROW(sse2::recursiveGaussLine(g, k), std::invalid_argument);
    g = line(10, 0, 10, 40);
    g.source = nullptr;
    EXPECT_THROW(sse2::recursiveGaussLine(g, k), std::invalid_argument);
    g = line(10, 0, 10, 40);
    g.destination = nullptr;
    EXPECT_THROW(sse2::recursiveGaussLine(g, k), std::invalid_argument);
    g.destination = dst.data();
    g.sourceStride = std::int64_t(1) << 62;  // no address could reach the last sample
    EXPECT_THROW(portable::recursiveGaussLine(g, k), std::invalid_argument);
    g.sourceStride = 4;
    g.destinationStride = std::numeric_limits<std::int64_t>::min();
    EXPECT_THROW(sse2::recursiveGaussLine(g, k), std::invalid_argument);
    g.destinationStride = 4;
    g.type = static_cast<SampleType>(7);
    g.destination = dst.data();
    EXPECT_THROW(portable::recursiveGaussLine(g, k), std::invalid_argument);

    std::vector<std::uint8_t> untouched(40, 1);
    untouched[0] = dst[0];  // the one valid portable line wrote channel 0 only
    for (std::size_t i = 4; i < 40; i += 4) untouched[i] = dst[i];
    EXPECT_EQ(dst, untouched);
}

TEST(RecursiveGaussLine, VariantFromDepthAndWhite) {
    EXPECT_EQ(gaussLineSampleType(16, 32768), SampleType::U15);
    EXPECT_EQ(gaussLineSampleType(16, 65535), SampleType::U16);
    EXPECT_EQ(gaussLineSampleType(16, 1), SampleType::U16);
    EXPECT_EQ(gaussLineSampleType(32, 1), SampleType::F32);
    EXPECT_EQ(gaussLineSampleType(8, 255), SampleType::U8);
    EXPECT_EQ(gaussLineSampleType(24, 255), SampleType::U8);
}

// Restores the processor's own feature mask when a test ends.
struct CpuOverride {
    explicit CpuOverride(CpuFeatures mask) { setCpuFeatureOverride(mask); }
    ~CpuOverride() { clearCpuFeatureOverride(); }
};

// The pass bodies' choice: SSE2 while the mask has its bit, portable once the
// override takes it away; the chosen build's results and scratch size follow.
TEST(RecursiveGaussLine, BuildChoiceFollowsCpuOverride) {
    ASSERT_TRUE(hardwareCpuFeatures() & kCpuSSE2);
    EXPECT_EQ(recursiveGaussLevel(kCpuSSE2 | kCpuSSE4_1), IsaLevel::SSE2);
    EXPECT_EQ(recursiveGaussLevel(kCpuSSSE3), IsaLevel::Portable);
    EXPECT_EQ(recursiveGaussScratchCount(IsaLevel::SSE2, 100), 400u);
    EXPECT_EQ(recursiveGaussScratchCount(IsaLevel::Portable, 100), 100u);
    EXPECT_THROW(recursiveGaussScratchCount(IsaLevel::SSE2, std::int64_t(1) << 62), std::bad_alloc);

    std::mt19937 rng(3);
    const RecursiveGaussCoefficients k(0, 4.0);
    PixelLine<SampleType::U8> src(80, 4);
    fillRandom(src, rng);
    for (CpuFeatures mask : {~CpuFeatures(0), ~kCpuSSE2}) {
        CpuOverride force(mask);
        const IsaLevel level = recursiveGaussLevel();
        const Build build = mask & kCpuSSE2 ? Build::SSE2 : Build::Portable;
        EXPECT_EQ(level, build == Build::SSE2 ? IsaLevel::SSE2 : IsaLevel::Portable);

        std::vector<double> scratch(recursiveGaussScratchCount(level, 80));
        PixelLine<SampleType::U8> dst(80, 4), expect(80, 4);
        GaussLine line;
        line.source = src.pixel(0);
        line.destination = dst.pixel(0);
        line.scratch = scratch;
        line.type = SampleType::U8;
        line.sourceLength = line.destinationLength = 80;
        line.sourceStride = line.destinationStride = 4;
        recursiveGaussPixelLine(level, line, k);
        for (int c = 0; c < 4; ++c) {
            const std::vector<double> u = modelSums(src.channel(c), 0, 80, k, build);
            for (std::int64_t j = 0; j < 80; ++j) expect.set(j, c, modelStore<SampleType::U8>(u[j], build));
        }
        EXPECT_EQ(dst.bytes, expect.bytes);
    }
}

}  // namespace
}  // namespace OV::Image::test
