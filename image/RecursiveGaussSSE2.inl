// The SSE2 line filter: the four interleaved channels of a pixel as two pairs
// of doubles (channels 0-1 and 2-3), one recursion for both. Included inside
// namespace OV::Image::sse2 after <emmintrin.h>, by the per-type translation
// units compiled with -msse2 only.
//
// A step sums the input terms from the oldest sample to the newest, then the
// feedback terms, each with its negated coefficient, from the oldest to the
// newest. Border estimates, border states, scratch sums and the scale use the
// same operations as the portable build, so the two differ only in that order
// and in the integer store.

struct GaussPair {
    __m128d lo, hi;
};

inline GaussPair gaussPairFromInts(__m128i v) {
    return {_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)))};
}
inline __m128 gaussNarrow(GaussPair u) { return _mm_movelh_ps(_mm_cvtpd_ps(u.lo), _mm_cvtpd_ps(u.hi)); }

template <SampleType S> struct GaussPixel;

template <> struct GaussPixel<SampleType::F32> {
    using T = float;
    template <bool Aligned> static GaussPair load(const T* p) {
        const __m128 v = Aligned ? _mm_load_ps(p) : _mm_loadu_ps(p);
        return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
    }
    template <bool Streaming> static void store(T* p, GaussPair u) {
        if constexpr (Streaming)
            _mm_stream_ps(p, gaussNarrow(u));
        else
            _mm_storeu_ps(p, gaussNarrow(u));
    }
};

template <> struct GaussPixel<SampleType::U8> {
    using T = std::uint8_t;
    template <bool> static GaussPair load(const T* p) {
        std::int32_t bytes;
        std::memcpy(&bytes, p, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
        return gaussPairFromInts(v);
    }
    template <bool> static void store(T* p, GaussPair u) {
        // The float clamp keeps large values off the conversion's INT_MIN;
        // NaN passes it (second operand) and the packs saturate it to 0.
        const __m128 f = _mm_min_ps(_mm_set1_ps(255.0f), gaussNarrow(u));
        const __m128i i = _mm_cvtps_epi32(f);  // half to even
        const __m128i b = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
        const std::int32_t bytes = _mm_cvtsi128_si32(b);
        std::memcpy(p, &bytes, 4);
    }
};

// 16-bit samples are converted around -32768 so that the signed pack
// saturates them to the type's range.
template <int Max> struct GaussPixel16 {
    using T = std::uint16_t;
    template <bool> static GaussPair load(const T* p) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return gaussPairFromInts(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
    }
    template <bool> static void store(T* p, GaussPair u) {
        const __m128 f = _mm_sub_ps(_mm_min_ps(_mm_set1_ps(float(Max)), gaussNarrow(u)), _mm_set1_ps(32768.0f));
        __m128i s = _mm_packs_epi32(_mm_cvtps_epi32(f), _mm_setzero_si128());
        if constexpr (Max == 32768) s = _mm_min_epi16(s, _mm_setzero_si128());
        s = _mm_add_epi16(s, _mm_set1_epi16(-32768));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), s);
    }
};
template <> struct GaussPixel<SampleType::U15> : GaussPixel16<32768> {};
template <> struct GaussPixel<SampleType::U16> : GaussPixel16<65535> {};

// acc + c * v for both pairs.
inline GaussPair gaussMulAdd(GaussPair acc, __m128d c, GaussPair v) {
    return {_mm_add_pd(acc.lo, _mm_mul_pd(c, v.lo)), _mm_add_pd(acc.hi, _mm_mul_pd(c, v.hi))};
}
inline GaussPair gaussMul(__m128d c, GaussPair v) { return {_mm_mul_pd(c, v.lo), _mm_mul_pd(c, v.hi)}; }

// Grey lines. Each lane's result depends on that lane's samples alone, so
// where three channels are equal along the whole line one lane stands for
// all three and one pair of the two need not be computed (its operations
// are left dead and dropped): G 1, samples 0, 1 and 2 equal (grey RGBA and
// BGRA): the pair 2-3 is computed, lane 2 gives 0 and 1; G 2, samples 1, 2
// and 3 equal (grey ARGB): the pair 0-1, lane 1 gives 2 and 3; G 0: both.
template <int G>
inline GaussPair gaussWhole(GaussPair u) {
    if constexpr (G == 1) return {_mm_unpacklo_pd(u.hi, u.hi), u.hi};
    else if constexpr (G == 2) return {u.lo, _mm_unpackhi_pd(u.lo, u.lo)};
    else return u;
}
template <int G>
inline void gaussStoreSums(double* s, GaussPair u) {
    if constexpr (G != 1) _mm_storeu_pd(s, u.lo);
    if constexpr (G != 2) _mm_storeu_pd(s + 2, u.hi);
}
template <int G>
inline GaussPair gaussLoadSums(const double* s) {
    return {G != 1 ? _mm_loadu_pd(s) : _mm_setzero_pd(), G != 2 ? _mm_loadu_pd(s + 2) : _mm_setzero_pd()};
}

// The G case that the differences of neighbouring samples leave (d01: samples
// 0 and 1 differ somewhere, and so on): 0 unless samples 0-2 or 1-3 are equal
// along every line. Every path below ends here, early exits included.
inline int gaussGreyCaseOf(bool d01, bool d12, bool d23) { return d12 || (d01 && d23) ? 0 : !d01 ? 1 : 2; }
// The same for differences gathered bytewise, four pixels a vector (byte k of
// a pixel holds samples k and k + 1 compared).
inline int gaussGreyCaseOf(__m128i differences) {
    const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(differences, _mm_setzero_si128()));
    return gaussGreyCaseOf((m & 0x1111) != 0x1111, (m & 0x2222) != 0x2222, (m & 0x4444) != 0x4444);
}

// Which of the G cases above holds for every pixel of the n lines (samples
// compared bit for bit, so -0 and 0 differ and NaNs of one payload match).
template <class T>
int gaussGreyCase(const T* src, int n, std::int64_t sourceStep, std::int64_t length, std::int64_t stride) {
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t, std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>>;
    // Differences of neighbouring samples, gathered a row of the group at a
    // time (the group's pixels of one row lie together in a column pass).
    U d01 = 0, d12 = 0, d23 = 0;
    std::int64_t t = 0;
    if constexpr (sizeof(T) == 1) {
        __m128i acc = _mm_setzero_si128();
        if (sourceStep == 4 && n % 4 == 0) {
            // A row's pixels of the group are side by side: four pixels a
            // vector, each sample against the next one; the same answer as
            // sample by sample.
            for (; t < length; ++t) {
                const T* row = src + t * stride;
                for (int i = 0; i < n; i += 4) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * i));
                    acc = _mm_or_si128(acc, _mm_xor_si128(v, _mm_srli_epi32(v, 8)));
                }
                if ((t & 15) == 15 && gaussGreyCaseOf(acc) == 0) return 0;
            }
            return gaussGreyCaseOf(acc);
        }
        if (n == 1 && stride == 4) {
            // One line of pixels side by side (a row): four pixels a vector,
            // the rest sample by sample below.
            for (; length - t >= 4; t += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * t));
                acc = _mm_or_si128(acc, _mm_xor_si128(v, _mm_srli_epi32(v, 8)));
                if ((t & 63) == 60 && gaussGreyCaseOf(acc) == 0) return 0;
            }
            const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128()));
            d01 = U((m & 0x1111) != 0x1111);
            d12 = U((m & 0x2222) != 0x2222);
            d23 = U((m & 0x4444) != 0x4444);
        }
    }
    for (; t < length; ++t) {
        const T* row = src + t * stride;
        for (int i = 0; i < n; ++i) {
            U c[4];
            std::memcpy(c, row + i * sourceStep, sizeof c);
            d01 |= U(c[0] ^ c[1]);
            d12 |= U(c[1] ^ c[2]);
            d23 |= U(c[2] ^ c[3]);
        }
        if (gaussGreyCaseOf(d01 != 0, d12 != 0, d23 != 0) == 0) return 0;
    }
    return gaussGreyCaseOf(d01 != 0, d12 != 0, d23 != 0);
}

// The sums (causal plus anti-causal, before the scale) of a line, for t from
// the line's offset on, kept through `io` (io.keep(t, y) / io.kept(t)); or,
// `Fused`, straight on to the scale and io.put(t - offset, scaled) as the
// anti-causal pass makes them (only when the destination shares no memory
// with the source). io.load(t) reads sample t. The loops run four samples a
// turn with the history renamed, not moved. Every lane runs only its own
// channel's operations, so a lane computes what it would in any other pairing,
// and every sum is formed in the same order whether its terms are gathered in
// one loop or two.
template <bool Fused, class IO>
inline void gaussRunLine(IO& io, const GaussLine& line, const RecursiveGaussCoefficients& k) {
    const std::int64_t L = line.sourceLength, a = line.offset;
    const auto x = [&](std::int64_t t) { return io.load(t); };
    const __m128d zero = _mm_setzero_pd();
    GaussPair c{zero, zero}, ce{zero, zero}, yb{zero, zero}, ze{zero, zero};
    if (k.order == 0) {
        const std::int64_t n = std::min<std::int64_t>(L, std::int64_t(k.borderWeights.size()));
        double weights = 0;
        for (std::int64_t j = 0; j < n; ++j) {
            const double w = k.borderWeights[std::size_t(j)];
            c = gaussMulAdd(c, _mm_set1_pd(w), x(j));
            ce = gaussMulAdd(ce, _mm_set1_pd(w), x(L - 1 - j));
            weights += w;
        }
        if (weights != 0) {
            const __m128d d = _mm_set1_pd(weights);
            c = {_mm_div_pd(c.lo, d), _mm_div_pd(c.hi, d)};
            ce = {_mm_div_pd(ce.lo, d), _mm_div_pd(ce.hi, d)};
        }
        const __m128d half = _mm_set1_pd(0.5);
        const GaussPair gc = gaussMul(_mm_set1_pd(1.0 / k.J + k.p0), c);
        const GaussPair ge = gaussMul(_mm_set1_pd(1.0 / k.J - k.p0), ce);
        yb = gaussMul(half, gc);
        ze = gaussMul(half, ge);
    }

    const __m128d nd1 = _mm_set1_pd(-k.d1), nd2 = _mm_set1_pd(-k.d2), nd3 = _mm_set1_pd(-k.d3),
                  nd4 = _mm_set1_pd(-k.d4);
    // Each direction runs a stretch of samples at a time in two loops: first
    // the input terms of every step of the stretch (independent of each other),
    // then the feedback terms, added to them in the same order as one step
    // would. Apart, each loop's values fit in the registers; together they
    // would not, and the recursion's latency would hide nothing.
    constexpr std::int64_t kStretch = 64;
    alignas(16) GaussPair in[kStretch];
    // y = in + nd4 y4 + nd3 y3 + nd2 y2 + nd1 y1, oldest first.
    const auto feedback = [&](GaussPair y, GaussPair y1, GaussPair y2, GaussPair y3, GaussPair y4) {
        y = gaussMulAdd(y, nd4, y4);
        y = gaussMulAdd(y, nd3, y3);
        y = gaussMulAdd(y, nd2, y2);
        return gaussMulAdd(y, nd1, y1);
    };
    {
        const __m128d p0 = _mm_set1_pd(k.p0), p1 = _mm_set1_pd(k.p1), p2 = _mm_set1_pd(k.p2),
                      p3 = _mm_set1_pd(k.p3);
        const auto inputs = [&](GaussPair x0, GaussPair x1, GaussPair x2, GaussPair x3) {
            GaussPair y = gaussMulAdd(gaussMul(p3, x3), p2, x2);
            y = gaussMulAdd(y, p1, x1);
            return gaussMulAdd(y, p0, x0);
        };
        GaussPair x1 = c, x2 = c, x3 = c;
        GaussPair y1 = yb, y2 = yb, y3 = yb, y4 = yb;
        for (std::int64_t t0 = 0; t0 < L; t0 += kStretch) {
            const std::int64_t n = std::min(kStretch, L - t0);
            std::int64_t i = 0;
            for (; n - i >= 4; i += 4) {
                const GaussPair a0 = x(t0 + i), b0 = x(t0 + i + 1), c0 = x(t0 + i + 2), d0 = x(t0 + i + 3);
                in[i] = inputs(a0, x1, x2, x3);
                in[i + 1] = inputs(b0, a0, x1, x2);
                in[i + 2] = inputs(c0, b0, a0, x1);
                in[i + 3] = inputs(d0, c0, b0, a0);
                x3 = b0, x2 = c0, x1 = d0;
            }
            for (; i < n; ++i) {
                const GaussPair x0 = x(t0 + i);
                in[i] = inputs(x0, x1, x2, x3);
                x3 = x2, x2 = x1, x1 = x0;
            }
            i = 0;
            for (; n - i >= 4; i += 4) {
                const GaussPair ya = feedback(in[i], y1, y2, y3, y4);
                io.keep(t0 + i, ya);
                const GaussPair yb1 = feedback(in[i + 1], ya, y1, y2, y3);
                io.keep(t0 + i + 1, yb1);
                const GaussPair yc = feedback(in[i + 2], yb1, ya, y1, y2);
                io.keep(t0 + i + 2, yc);
                const GaussPair yd = feedback(in[i + 3], yc, yb1, ya, y1);
                io.keep(t0 + i + 3, yd);
                y4 = ya, y3 = yb1, y2 = yc, y1 = yd;
            }
            for (; i < n; ++i) {
                const GaussPair y = feedback(in[i], y1, y2, y3, y4);
                io.keep(t0 + i, y);
                y4 = y3, y3 = y2, y2 = y1, y1 = y;
            }
        }
    }
    {
        const __m128d q1 = _mm_set1_pd(k.q1), q2 = _mm_set1_pd(k.q2), q3 = _mm_set1_pd(k.q3),
                      q4 = _mm_set1_pd(k.q4);
        const auto inputs = [&](GaussPair x1, GaussPair x2, GaussPair x3, GaussPair x4) {
            GaussPair z = gaussMulAdd(gaussMul(q4, x4), q3, x3);
            z = gaussMulAdd(z, q2, x2);
            return gaussMulAdd(z, q1, x1);
        };
        [[maybe_unused]] const __m128d J = _mm_set1_pd(k.J);
        [[maybe_unused]] const std::int64_t M = line.destinationLength;
        // The sums of step t: kept (or stored, scaled) as they are made.
        const auto finish = [&](std::int64_t t, GaussPair z) {
            const GaussPair y = io.kept(t);
            const GaussPair u{_mm_add_pd(y.lo, z.lo), _mm_add_pd(y.hi, z.hi)};
            if constexpr (Fused) {
                if (t - a < M) io.put(t - a, GaussPair{_mm_mul_pd(u.lo, J), _mm_mul_pd(u.hi, J)});
            } else {
                io.keep(t, u);
            }
        };
        // Step t reads samples t + 1 ... t + 4 (ce past the end); stretch
        // entry i is step t0 - i.
        GaussPair x1 = ce, x2 = ce, x3 = ce, x4 = ce;
        GaussPair z1 = ze, z2 = ze, z3 = ze, z4 = ze;
        for (std::int64_t t0 = L - 1; t0 >= a; t0 -= kStretch) {
            const std::int64_t n = std::min(kStretch, t0 - a + 1);
            std::int64_t i = 0;
            for (; n - i >= 4; i += 4) {
                in[i] = inputs(x1, x2, x3, x4);
                const GaussPair a0 = x(t0 - i);
                in[i + 1] = inputs(a0, x1, x2, x3);
                const GaussPair b0 = x(t0 - i - 1);
                in[i + 2] = inputs(b0, a0, x1, x2);
                const GaussPair c0 = x(t0 - i - 2);
                in[i + 3] = inputs(c0, b0, a0, x1);
                x4 = a0, x3 = b0, x2 = c0, x1 = x(t0 - i - 3);
            }
            for (; i < n; ++i) {
                in[i] = inputs(x1, x2, x3, x4);
                x4 = x3, x3 = x2, x2 = x1, x1 = x(t0 - i);
            }
            i = 0;
            for (; n - i >= 4; i += 4) {
                const GaussPair za = feedback(in[i], z1, z2, z3, z4);
                finish(t0 - i, za);
                const GaussPair zb = feedback(in[i + 1], za, z1, z2, z3);
                finish(t0 - i - 1, zb);
                const GaussPair zc = feedback(in[i + 2], zb, za, z1, z2);
                finish(t0 - i - 2, zc);
                const GaussPair zd = feedback(in[i + 3], zc, zb, za, z1);
                finish(t0 - i - 3, zd);
                z4 = za, z3 = zb, z2 = zc, z1 = zd;
            }
            for (; i < n; ++i) {
                const GaussPair z = feedback(in[i], z1, z2, z3, z4);
                finish(t0 - i, z);
                z4 = z3, z3 = z2, z2 = z1, z1 = z;
            }
        }
    }
}


// One line read at `src`, its sums at sum[St t], ...; G says which pairs of
// channels are computed (see gaussWhole).
template <SampleType S, bool Streaming, std::int64_t St, int G>
struct GaussOneLine {
    using P = GaussPixel<S>;
    using T = typename P::T;
    const T* src;
    double* sum;
    T* dst;
    std::int64_t ss, ds;
    GaussPair load(std::int64_t t) const { return P::template load<Streaming>(src + t * ss); }
    void keep(std::int64_t t, GaussPair y) const { gaussStoreSums<G>(sum + St * t, y); }
    GaussPair kept(std::int64_t t) const { return gaussLoadSums<G>(sum + St * t); }
    void put(std::int64_t j, GaussPair u) const { P::template store<Streaming>(dst + j * ds, gaussWhole<G>(u)); }
};

// Two grey lines of the G 1 kind at once, kept apart from any store: the
// pair 2-3 of line 0 in the low register, that of line 1 in the high one
// (each lane still runs its own channel's operations alone). Sums as for one
// line, at sum0 and sum1.
template <SampleType S, bool Streaming, std::int64_t St>
struct GaussTwoGreyLines {
    using P = GaussPixel<S>;
    using T = typename P::T;
    const T* src0;
    const T* src1;
    double* sum0;
    double* sum1;
    std::int64_t ss;
    GaussPair load(std::int64_t t) const {
        return {P::template load<Streaming>(src0 + t * ss).hi, P::template load<Streaming>(src1 + t * ss).hi};
    }
    void keep(std::int64_t t, GaussPair y) const {
        _mm_storeu_pd(sum0 + St * t + 2, y.lo);
        _mm_storeu_pd(sum1 + St * t + 2, y.hi);
    }
    GaussPair kept(std::int64_t t) const {
        return {_mm_loadu_pd(sum0 + St * t + 2), _mm_loadu_pd(sum1 + St * t + 2)};
    }
    void put(std::int64_t, GaussPair) const {}
};

template <SampleType S, bool Streaming, std::int64_t St, bool Fused, int G>
inline void gaussLineSums(const typename GaussPixel<S>::T* src, double* sum, const GaussLine& line,
                          const RecursiveGaussCoefficients& k, [[maybe_unused]] typename GaussPixel<S>::T* dst) {
    GaussOneLine<S, Streaming, St, G> io{src, sum, dst, line.sourceStride, line.destinationStride};
    gaussRunLine<Fused>(io, line, k);
}

// Whether the bytes the destination lines span meet those the source lines
// span (a line filtered in place, or shifted onto itself).
inline bool gaussLinesOverlap(const GaussLine& line, int n, std::int64_t sourceStep, std::int64_t destinationStep,
                              std::size_t sampleBytes) {
    const auto span = [&](const void* p, std::int64_t step, std::int64_t stride, std::int64_t length,
                          std::uintptr_t& lo, std::uintptr_t& hi) {
        const std::int64_t a = (n - 1) * step, b = (length - 1) * stride;
        const std::int64_t first = std::min<std::int64_t>(0, a) + std::min<std::int64_t>(0, b);
        const std::int64_t last = std::max<std::int64_t>(0, a) + std::max<std::int64_t>(0, b) + 4;
        lo = reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(first * std::int64_t(sampleBytes));
        hi = reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(last * std::int64_t(sampleBytes));
    };
    std::uintptr_t sLo, sHi, dLo, dHi;
    span(line.source, sourceStep, line.sourceStride, line.sourceLength, sLo, sHi);
    span(line.destination, destinationStep, line.destinationStride, line.destinationLength, dLo, dHi);
    return sLo < dHi && dLo < sHi;
}

template <SampleType S, bool Streaming, int N, int G>
void gaussPixelLinesAs(const GaussLine& line, std::int64_t sourceStep, std::int64_t destinationStep,
                       const RecursiveGaussCoefficients& k, bool fuse) {
    using P = GaussPixel<S>;
    using T = typename P::T;
    const T* src = static_cast<const T*>(line.source);
    T* dst = static_cast<T*>(line.destination);
    double* sum = line.scratch.data();
    const std::int64_t M = line.destinationLength, a = line.offset, ds = line.destinationStride;
    if constexpr (N == 1) {
        if (fuse) {
            gaussLineSums<S, Streaming, 4, true, G>(src, sum, line, k, dst);
            if constexpr (Streaming) _mm_sfence();
            return;
        }
    }
    if constexpr (G == 1 && N % 2 == 0) {
        // One pair of channels per grey line: two lines fill the registers
        // one line of colour would.
        for (int i = 0; i < N; i += 2) {
            GaussTwoGreyLines<S, Streaming, 4 * N> io{src + i * sourceStep, src + (i + 1) * sourceStep, sum + 4 * i,
                                                      sum + 4 * (i + 1), line.sourceStride};
            gaussRunLine<false>(io, line, k);
        }
    } else {
        for (int i = 0; i < N; ++i)
            gaussLineSums<S, Streaming, 4 * N, false, G>(src + i * sourceStep, sum + 4 * i, line, k, dst);
    }

    // Every source read of every line is done before the first store, so
    // lines may be filtered in place.
    const __m128d J = _mm_set1_pd(k.J);
    for (std::int64_t j = 0; j < M; ++j) {
        const double* s = sum + 4 * N * (a + j);
        for (int i = 0; i < N; ++i) {
            const GaussPair u = gaussLoadSums<G>(s + 4 * i);
            P::template store<Streaming>(dst + i * destinationStep + j * ds,
                                         gaussWhole<G>(GaussPair{_mm_mul_pd(u.lo, J), _mm_mul_pd(u.hi, J)}));
        }
    }
    // Streaming stores are weakly ordered; make them visible before the
    // worker hands its band back.
    if constexpr (Streaming) _mm_sfence();
}

// `N` lines of one shape: line i reads from source + i * sourceStep and
// writes to destination + i * destinationStep (in samples). Each line runs
// exactly the operations it would run alone; their sums are kept side by
// side (pixel t of line i at 4 (t N + i)), so that one store pass writes
// neighbouring columns' pixels together, a cache line at a time. Unless
// `mayShorten`, every sum of every channel is computed and left in the
// scratch; with it, a lone line whose destination is apart from its source is
// stored as the anti-causal pass goes (saving a pass over the scratch), and
// grey lines compute one pair of channels.
template <SampleType S, bool Streaming, int N>
void gaussPixelLines(const GaussLine& line, std::int64_t sourceStep, std::int64_t destinationStep,
                     const RecursiveGaussCoefficients& k, bool mayShorten) {
    using T = typename GaussPixel<S>::T;
    if (!mayShorten) return gaussPixelLinesAs<S, Streaming, N, 0>(line, sourceStep, destinationStep, k, false);
    const bool fuse = N == 1 && line.destinationLength > 0 &&
                      !gaussLinesOverlap(line, N, sourceStep, destinationStep, sizeof(T));
    switch (gaussGreyCase(static_cast<const T*>(line.source), N, sourceStep, line.sourceLength, line.sourceStride)) {
    case 1: return gaussPixelLinesAs<S, Streaming, N, 1>(line, sourceStep, destinationStep, k, fuse);
    case 2: return gaussPixelLinesAs<S, Streaming, N, 2>(line, sourceStep, destinationStep, k, fuse);
    default: return gaussPixelLinesAs<S, Streaming, N, 0>(line, sourceStep, destinationStep, k, fuse);
    }
}
