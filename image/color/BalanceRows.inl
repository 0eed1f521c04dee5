// Balance row drivers and entries, written once for every build. Included
// inside an instruction-set namespace after the intrinsic headers,
// VectorMath.inl and BalanceKernels.inl. Only the load of integer samples and
// the narrowing of 16-bit samples depend on the build (__SSE4_1__); every
// floating-point operation between them is the same in every build.
//
// Nothing here calls an inline function of a shared header: such a function
// would be emitted in this unit with this build's flag and the linker could
// hand that copy to baseline code.

namespace balance {

// Loads and stores are the ones every kernel family shares
// (PixelSamples.inl); the step bounds its values, so the stores need no clamp.
template <SampleType S> struct Samples {
    static constexpr std::int64_t kPixelBytes = std::int64_t(4 * sampleSize(S));
    static constexpr float kBound = sampleUnit(S);
    static __m128 load(const std::uint8_t* p) { return pixelSamples::load<S>(p); }
    static void store(std::uint8_t* p, __m128 v) { pixelSamples::store<S, pixelSamples::StoreRange::InRange>(p, v); }
};

// The per-call constants of the one-pixel step.
struct StepConstants {
    __m128 scale, offset, exponent, bound, unit;
};

template <SampleType S, BalanceVariant V>
inline __m128 step(__m128 x, const StepConstants& k) {
    if constexpr (isGammaVariant(V)) {
        if constexpr (S == SampleType::F32) {
            x = vectorPow(x, k.exponent);
        } else {
            // Integer samples are raised in units of their 1.0 value.
            x = _mm_mul_ps(k.unit, vectorPow(_mm_div_ps(x, k.unit), k.exponent));
        }
    }
    __m128 v = _mm_mul_ps(x, k.scale);
    v = _mm_add_ps(v, k.offset);
    v = _mm_max_ps(v, _mm_setzero_ps());  // v > 0 ? v : +0, so NaN and -0 -> +0
    // The clamp variant's bound; integer samples take it in every variant so
    // that no value reaches the 32-bit conversion's overflow (which would
    // store 0). Below 2^31 it changes nothing the narrowing would not.
    if constexpr (isClampVariant(V) || S != SampleType::F32) v = _mm_min_ps(v, k.bound);
    return v;
}

struct Offsets {
    std::int64_t src, dst;
};

}  // namespace balance

template <PixelType T, BalanceVariant V>
void BalanceKernels<T, V>::rows(const ImageView& dst, const ImageView& srcIn, const Rect& area,
                                const BalanceParams& params, Progress& progress) {
    using S = balance::Samples<sampleTypeOf(T)>;
    constexpr std::int64_t kPixel = S::kPixelBytes;
    const ImageView src = srcIn;

    balance::StepConstants k;
    k.scale = _mm_load_ps(params.scale);
    k.offset = _mm_load_ps(params.offset);
    k.exponent = _mm_load_ps(params.exponent);
    k.bound = _mm_set1_ps(S::kBound);
    k.unit = _mm_set1_ps(sampleUnit(sampleTypeOf(T)));

    // Cursors are byte offsets from each view's first pixel (64-bit).
    balance::Offsets row{
        (std::int64_t(area.y0) - src.bounds.y0) * src.rowBytes + (std::int64_t(area.x0) - src.bounds.x0) * kPixel,
        (std::int64_t(area.y0) - dst.bounds.y0) * dst.rowBytes + (std::int64_t(area.x0) - dst.bounds.x0) * kPixel};

    // Interior of the source within the area; with zero margins and the area
    // inside the source it is the whole area. All runs take the same step.
    Rect inner = area;
    const Rect ir = interiorRegionOf(src, area);
    if (ir.x0 > inner.x0) inner.x0 = ir.x0;
    if (ir.y0 > inner.y0) inner.y0 = ir.y0;
    if (ir.x1 < inner.x1) inner.x1 = ir.x1;
    if (ir.y1 < inner.y1) inner.y1 = ir.y1;
    if (inner.x1 <= inner.x0 || inner.y1 <= inner.y0) inner = Rect{area.x0, area.y0, area.x0, area.y0};

    // Large float frames (16-byte pixels) go out with streaming stores where
    // the destination lies on the 16-byte grid; see kStreamingStoreBytes.
    const bool stream =
        sampleTypeOf(T) == SampleType::F32 && (std::int64_t(dst.bounds.y1) - dst.bounds.y0) > 0 &&
        (dst.rowBytes < 0 ? -dst.rowBytes : dst.rowBytes) >=
            kStreamingStoreBytes / (std::int64_t(dst.bounds.y1) - dst.bounds.y0);
    const pixelSamples::StreamFence fence(stream);
    auto run = [&](std::int64_t from, std::int64_t to) {
        if (to <= from) return;
        const std::int64_t skip = (from - area.x0) * kPixel;
        const std::uint8_t* s = src.pixels + row.src + skip;
        std::uint8_t* d = dst.pixels + row.dst + skip;
        if constexpr (sampleTypeOf(T) == SampleType::F32) {
            if (stream && (reinterpret_cast<std::uintptr_t>(d) & 15u) == 0) {
                for (std::int64_t x = from; x < to; ++x, s += kPixel, d += kPixel)
                    _mm_stream_ps(reinterpret_cast<float*>(d), balance::step<sampleTypeOf(T), V>(S::load(s), k));
                return;
            }
        }
        for (std::int64_t x = from; x < to; ++x, s += kPixel, d += kPixel)
            S::store(d, balance::step<sampleTypeOf(T), V>(S::load(s), k));
    };

    const std::int64_t rows = std::int64_t(area.y1) - area.y0;
    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        if (y < inner.y0 || y >= inner.y1) {
            run(area.x0, area.x1);
        } else {
            run(area.x0, inner.x0);
            run(inner.x0, inner.x1);
            run(inner.x1, area.x1);
        }
        row.src += src.rowBytes;
        row.dst += dst.rowBytes;
        const std::int64_t done = y - area.y0;
        if ((done & 31) == 0) progress.update(done, rows);
    }
}

template <PixelType T, BalanceVariant V>
bool BalanceKernels<T, V>::scalarEntry(const ImageView& dst, const ImageView& src, const Rect& band,
                                       Progress& progress, float scale, float offset, float gamma) {
    ImageView source = src;
    source.marginLeft = source.marginTop = source.marginRight = source.marginBottom = 0;
    const BalanceParams params = makeBalanceParams(T, scale, offset, gamma, isGammaVariant(V));
    rows(dst, source, band, params, progress);
    return true;
}

template <PixelType T, BalanceVariant V>
bool BalanceKernels<T, V>::vectorEntry(const ImageView& dst, const ImageView& src, const Rect& band,
                                       Progress& progress, const float* scaleRGBA, const float* offsetRGBA,
                                       float gamma) {
    ImageView source = src;
    source.marginLeft = source.marginTop = source.marginRight = source.marginBottom = 0;
    const BalanceParams params = makeBalanceParams(T, scaleRGBA, offsetRGBA, gamma, isGammaVariant(V));
    rows(dst, source, band, params, progress);
    return true;
}
