// The portable line filter, one channel per call. Included inside
// namespace OV::Image::portable by the per-type translation units.
//
// Each recursion step sums in a fixed order, newest input first, feedback
// terms subtracted from the newest to the oldest; that order decides the last
// bits and is what the portable result is checked against.

template <SampleType S> struct GaussChannel;

template <> struct GaussChannel<SampleType::F32> {
    using T = float;
    static double load(T v) { return v; }
    static T store(double u) { return static_cast<float>(u); }
};

// Integer stores round half up and saturate; NaN stores 0.
template <class Int, int Max> struct GaussIntegerChannel {
    using T = Int;
    static double load(T v) { return v; }
    static T store(double u) {
        double r = u + 0.5;
        r = r > 0.0 ? r : 0.0;  // NaN fails the test and becomes 0
        return r > double(Max) ? T(Max) : static_cast<T>(r);
    }
};
template <> struct GaussChannel<SampleType::U8> : GaussIntegerChannel<std::uint8_t, 255> {};
template <> struct GaussChannel<SampleType::U15> : GaussIntegerChannel<std::uint16_t, 32768> {};
template <> struct GaussChannel<SampleType::U16> : GaussIntegerChannel<std::uint16_t, 65535> {};

template <SampleType S>
void gaussChannelLine(const GaussLine& line, const RecursiveGaussCoefficients& k) {
    using IO = GaussChannel<S>;
    using T = typename IO::T;
    const T* src = static_cast<const T*>(line.source);
    T* dst = static_cast<T*>(line.destination);
    double* sum = line.scratch.data();
    const std::int64_t L = line.sourceLength, M = line.destinationLength, a = line.offset;
    const std::int64_t ss = line.sourceStride, ds = line.destinationStride;
    const auto x = [&](std::int64_t t) { return IO::load(src[t * ss]); };

    // Border states: derivatives start from rest; the Gaussian from the steady
    // state of a constant line at the weighted mean of each end.
    double c = 0, ce = 0, yb = 0, ze = 0;
    if (k.order == 0) {
        const std::int64_t n = std::min<std::int64_t>(L, std::int64_t(k.borderWeights.size()));
        double weights = 0;
        for (std::int64_t j = 0; j < n; ++j) {
            const double w = k.borderWeights[std::size_t(j)];
            c += w * x(j);
            ce += w * x(L - 1 - j);
            weights += w;
        }
        if (weights != 0) {
            c /= weights;
            ce /= weights;
        }
        // The causal pass includes the centre tap, the anti-causal one not.
        yb = ((1.0 / k.J + k.p0) * c) * 0.5;
        ze = ((1.0 / k.J - k.p0) * ce) * 0.5;
    }

    // The causal pass runs forward from 0 and the anti-causal pass backward
    // from L - 1 in the same loop: two independent dependency chains, each
    // still in its own summation order. Whichever pass reaches a position
    // first stores its term, the other adds to it (y + z either way round).
    double x1 = c, x2 = c, x3 = c;
    double y1 = yb, y2 = yb, y3 = yb, y4 = yb;
    double xa1 = ce, xa2 = ce, xa3 = ce, xa4 = ce;
    double z1 = ze, z2 = ze, z3 = ze, z4 = ze;
    for (std::int64_t t = 0; t < L; ++t) {
        const double x0 = x(t);
        const double y =
            ((((((k.p0 * x0 + k.p1 * x1) + k.p2 * x2) + k.p3 * x3) - k.d1 * y1) - k.d2 * y2) - k.d3 * y3) - k.d4 * y4;
        x3 = x2, x2 = x1, x1 = x0;
        y4 = y3, y3 = y2, y2 = y1, y1 = y;

        const std::int64_t r = L - 1 - t;  // the anti-causal position, computed down to a
        if (r < a) {
            sum[t] = t >= a ? sum[t] + y : y;
            continue;
        }
        const double z =
            ((((((k.q1 * xa1 + k.q2 * xa2) + k.q3 * xa3) + k.q4 * xa4) - k.d1 * z1) - k.d2 * z2) - k.d3 * z3) - k.d4 * z4;
        xa4 = xa3, xa3 = xa2, xa2 = xa1, xa1 = x(r);
        z4 = z3, z3 = z2, z2 = z1, z1 = z;
        if (t < r) {
            sum[t] = y;
            sum[r] = z;
        } else if (t > r) {
            sum[t] = sum[t] + y;
            sum[r] = sum[r] + z;
        } else {
            sum[t] = y + z;
        }
    }

    // Every source read is done before the first store, so a line may be
    // filtered in place.
    for (std::int64_t j = 0; j < M; ++j) dst[j * ds] = IO::store(sum[a + j] * k.J);
}
