// The blend kernels' dispatcher and row driver, written once for every pixel
// type and build. No include guard, no namespace: included inside a build's
// namespace by one unit per (pixel type, build), compiled with only that
// build's flag, after <cmath>, <cstdint>, <cstring>, the intrinsic headers,
// BlendEntries.h and BlendKernels.h; that unit instantiates blendDispatch for
// its type. Only out-of-line baseline code is called from here (the
// scalar-style steps, interiorRegionOf, Progress::update).
//
// Cursors are 64-bit offsets from each view's first pixel, turned into
// addresses only for pixels inside that view, so no address is ever formed
// outside a buffer; a source with empty bounds has no interior (every pixel
// then takes the bounds-tested step).

#include "image/QuadSamples.inl"
#include "image/blend/BlendKernelMath.inl"

#if defined(__SSE4_1__)
inline constexpr IsaLevel kKernelBuild = IsaLevel::SSE4_1;
#elif defined(__SSSE3__)
inline constexpr IsaLevel kKernelBuild = IsaLevel::SSSE3;
#else
inline constexpr IsaLevel kKernelBuild = IsaLevel::SSE2;
#endif

// The mode arithmetic of this build, out of line (BlendKernelMath<build>.cpp):
// modes 0–40 with the 8-bit ClipColor guard, the four colour-component modes
// (26–29) with each of the other two guards, and Hue and Saturation with the
// luma-grey guard and a grey SetSat of 0.
extern const QuadMathFn kQuadMath[41];
extern const QuadMathFn kQuadMathLumaGreyClip[4];
extern const QuadMathFn kQuadMathZeroBelowLumaAboveClip[4];
extern const QuadMathFn kQuadMathLumaGreyClipZeroSat[2];

// A kernel family: the layout (lane of each channel: PixelTraits), the sample
// policy (QuadSamples.inl per sample type and build) and the quirks its type
// give. A new pixel type specialises this only where it differs.
template <PixelType T> struct BlendKernelTraits {
    using Px = PixelTraits<T>;
    static constexpr std::int64_t pixelBytes = static_cast<std::int64_t>(Px::size);
    static constexpr ClipGuard clipGuard = blendKernelClipGuard(T);
    // Normal and StencilLuma (the effect's stages) run their math inlined.
    static constexpr bool inlineHotModes = true;
    // 8-bit pixels: the mask modes' 4-pixel step may keep the backdrop's
    // colour bytes as they are (the load and store give them back unchanged)
    // and convert the alpha alone.
    static constexpr bool byteMaskStep = Px::sample == SampleType::U8;
    // 8-bit pixels: Normal's 4-pixel step takes its planes from the bytes by
    // shifts and masks rather than the byte transpose (no shuffles in the load).
    static constexpr bool byteNormalStep = Px::sample == SampleType::U8;
    // SetSat of a grey colour in the 4-pixel step: the saturation, except in
    // BGRA_F32, which gives 0 there as in its 1-pixel step.
    static constexpr GreySat greySat = T == PixelType::BGRA_F32 ? GreySat::Zero : GreySat::Sat;

    template <bool Aligned> static void load(const std::uint8_t* p, Planes& out) {
        __m128 pl[4];
        loadSampleQuad<Px::sample, Aligned>(p, pl);
        out = Planes{pl[Px::r], pl[Px::g], pl[Px::b], pl[Px::a]};
    }
    // `stream` (float only): streaming stores, see kStreamingStoreBytes.
    static void store(std::uint8_t* d, const Planes& o, bool stream = false) {
        __m128 pl[4];
        pl[Px::r] = o.r.v;
        pl[Px::g] = o.g.v;
        pl[Px::b] = o.b.v;
        pl[Px::a] = o.a.v;
        if constexpr (Px::sample == SampleType::F32) {
            if (stream) {
                storeSampleQuad<Px::sample, true>(d, pl);
                return;
            }
        }
        storeSampleQuad<Px::sample>(d, pl);
    }
};

// The math of a mode through the build's table, or inlined for the hot list.
struct TableMath {
    QuadMathFn fn;
    int mode;
    static constexpr bool normal = false;
    int maskMode() const { return mode >= 30 && mode <= 33 ? mode : -1; }
    void operator()(const Planes& b, const Planes& s, const F4& op, Planes& o) const { fn(b, s, op, o); }
};
template <int M> struct InlineMath {
    static constexpr bool normal = M == 0;
    static constexpr int maskMode() { return M >= 30 && M <= 33 ? M : -1; }
    void operator()(const Planes& b, const Planes& s, const F4& op, Planes& o) const { quadMath<M>(b, s, op, o); }
};

// The arithmetic of the mask modes is light enough to run inline, chosen per
// step by a branch the processor predicts, for every mode 30–33.
inline void maskMath(int mode, const Planes& b, const Planes& s, const F4& op, Planes& o) {
    switch (mode) {
    case 30: quadMath<30>(b, s, op, o); break;
    case 32: quadMath<32>(b, s, op, o); break;
    case 33: quadMath<33>(b, s, op, o); break;
    default: quadMath<31>(b, s, op, o); break;
    }
}

// The 4-pixel step of a mask mode on 8-bit pixels: the planes the mode reads
// taken straight from the bytes (the backdrop's alpha, the top's alpha, and
// the top's colours for the luma modes), the alpha stored as the vector store
// would into the alpha bytes, every colour byte kept (QuadSamples.inl says
// why these byte paths stay).
template <PixelType T, bool Aligned, int M>
inline void blendMaskQuadBytes(const F4& opacity, std::uint8_t* d, const std::uint8_t* bp, const std::uint8_t* sp) {
    using Px = typename BlendKernelTraits<T>::Px;
    const __m128i raw = sampleLoad<Aligned>(bp);
    const __m128i top = sampleLoad<Aligned>(sp);
    Planes b, s, o;
    b.r = b.g = b.b = _mm_setzero_ps();
    b.a = loadByteChannel<Px::a>(raw);
    s.a = loadByteChannel<Px::a>(top);
    if constexpr (M == 31 || M == 33) {
        s.r = loadByteChannel<Px::r>(top);
        s.g = loadByteChannel<Px::g>(top);
        s.b = loadByteChannel<Px::b>(top);
    } else {
        s.r = s.g = s.b = _mm_setzero_ps();
    }
    quadMath<M>(b, s, opacity, o);
    _mm_store_si128(reinterpret_cast<__m128i*>(d), replaceByteChannel<Px::a>(raw, o.a.v));
}

template <PixelType T, bool Aligned, int M>
inline void blendMaskQuadBytesRun(const F4& opacity, std::uint8_t* d, const std::uint8_t* bp, const std::uint8_t* sp,
                                  std::int64_t quads) {
    constexpr std::int64_t step = 16;
    for (std::int64_t q = 0; q < quads; ++q, d += step, bp += step, sp += step)
        blendMaskQuadBytes<T, Aligned, M>(opacity, d, bp, sp);
}

// Normal's 4-pixel step on 8-bit pixels: the four planes of each source taken
// from the bytes, the math of the vector step, the vector store's packs. With
// an opacity in 0..1 every plane of the result stays far inside the range the
// conversion takes (|value × 255| < 2^16), where the saturating packs give
// what the clamp from above gives, so `Clamp` false leaves that min out.
template <PixelType T, bool Aligned, bool Clamp>
inline void blendNormalQuadBytes(const F4& opacity, std::uint8_t* d, const std::uint8_t* bp, const std::uint8_t* sp) {
    using K = BlendKernelTraits<T>;
    using Px = typename K::Px;
    const __m128i braw = sampleLoad<Aligned>(bp);
    const __m128i sraw = sampleLoad<Aligned>(sp);
    Planes b, s, o;
    b.r = loadByteChannel<Px::r>(braw);
    b.g = loadByteChannel<Px::g>(braw);
    b.b = loadByteChannel<Px::b>(braw);
    b.a = loadByteChannel<Px::a>(braw);
    s.r = loadByteChannel<Px::r>(sraw);
    s.g = loadByteChannel<Px::g>(sraw);
    s.b = loadByteChannel<Px::b>(sraw);
    s.a = loadByteChannel<Px::a>(sraw);
    quadMath<0>(b, s, opacity, o);
    if constexpr (Clamp) {
        K::store(d, o);
    } else {
        __m128 pl[4];
        pl[Px::r] = o.r.v;
        pl[Px::g] = o.g.v;
        pl[Px::b] = o.b.v;
        pl[Px::a] = o.a.v;
        storeByteQuadInRange(d, pl);
    }
}

template <PixelType T, bool Aligned, bool Clamp>
inline void blendNormalQuadBytesRun(const F4& opacity, std::uint8_t* d, const std::uint8_t* bp,
                                    const std::uint8_t* sp, std::int64_t quads) {
    constexpr std::int64_t step = 16;
    for (std::int64_t q = 0; q < quads; ++q, d += step, bp += step, sp += step)
        blendNormalQuadBytes<T, Aligned, Clamp>(opacity, d, bp, sp);
}

inline bool kernelAligned16(const std::uint8_t* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0; }
inline bool kernelInside(const Rect& b, std::int64_t x, std::int64_t y) {
    return b.x0 <= x && x < b.x1 && b.y0 <= y && y < b.y1;
}
inline bool kernelHoldsPixels(const Rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// The vector-style 1-pixel step: the pixel in all four lanes of a 4-pixel
// block, the 4-pixel load, math and store, and the first pixel written back.
template <PixelType T, class Math>
inline void blendPixelVector(const Math& math, const F4& opacity, std::uint8_t* dst, const std::uint8_t* bp,
                             const std::uint8_t* sp) {
    using K = BlendKernelTraits<T>;
    constexpr std::size_t z = static_cast<std::size_t>(K::pixelBytes);
    alignas(16) std::uint8_t tb[4 * z], ts[4 * z], to[4 * z];
    for (std::size_t i = 0; i < 4; ++i) {
        std::memcpy(tb + i * z, bp, z);
        std::memcpy(ts + i * z, sp, z);
    }
    Planes b, s, o;
    K::template load<true>(tb, b);
    K::template load<true>(ts, s);
    math(b, s, opacity, o);
    K::store(to, o);
    std::memcpy(dst, to, z);
}

template <PixelType T, bool Aligned, class Math>
inline void blendQuadRun(const Math& math, const F4& opacity, std::uint8_t* d, const std::uint8_t* bp,
                         const std::uint8_t* sp, std::int64_t quads, bool stream) {
    using K = BlendKernelTraits<T>;
    constexpr std::int64_t step = 4 * K::pixelBytes;
    // The mask modes run their light arithmetic inline rather than through
    // the table (on 8-bit pixels converting the alpha alone).
    if (const int mask = math.maskMode(); mask >= 0) {
        if constexpr (K::byteMaskStep) {
            switch (mask) {
            case 30: blendMaskQuadBytesRun<T, Aligned, 30>(opacity, d, bp, sp, quads); break;
            case 32: blendMaskQuadBytesRun<T, Aligned, 32>(opacity, d, bp, sp, quads); break;
            case 33: blendMaskQuadBytesRun<T, Aligned, 33>(opacity, d, bp, sp, quads); break;
            default: blendMaskQuadBytesRun<T, Aligned, 31>(opacity, d, bp, sp, quads); break;
            }
            return;
        }
        for (std::int64_t q = 0; q < quads; ++q, d += step, bp += step, sp += step) {
            Planes b, s, o;
            K::template load<Aligned>(bp, b);
            K::template load<Aligned>(sp, s);
            maskMath(mask, b, s, opacity, o);
            K::store(d, o, stream);
        }
        return;
    }
    if constexpr (K::byteNormalStep && Math::normal) {
        // The opacity is the same in every lane: the range test once per run.
        const float op = _mm_cvtss_f32(opacity.v);
        if (op >= 0.0f && op <= 1.0f) blendNormalQuadBytesRun<T, Aligned, false>(opacity, d, bp, sp, quads);
        else blendNormalQuadBytesRun<T, Aligned, true>(opacity, d, bp, sp, quads);
        return;
    }
    for (std::int64_t q = 0; q < quads; ++q, d += step, bp += step, sp += step) {
        Planes b, s, o;
        K::template load<Aligned>(bp, b);
        K::template load<Aligned>(sp, s);
        math(b, s, opacity, o);
        K::store(d, o, stream);
    }
}

// The row driver: top band, then per middle row the left border, the
// alignment head and the 4-pixel run (aligned loads when both sources are
// 16-byte aligned, decided once per row), and the tail; bottom band. Progress
// after each row whose offset from area.y0 is a multiple of 32. `scalar` is
// the mode's scalar-style 1-pixel step, or null for the vector style.
template <PixelType T, class Math>
void blendRowsKernel(const ImageView& dst, const SourceView& backdrop, const SourceView& top, const Rect& area,
                     const BlendParams& params, Progress& progress, const Math& math, BlendScalarStepFn scalar) {
    using K = BlendKernelTraits<T>;
    constexpr std::int64_t z = K::pixelBytes;
    if (area.y1 <= area.y0) return;
    const std::int64_t rows = std::int64_t(area.y1) - area.y0;
    const F4 opacity = _mm_load_ps(params.opacity4);
    const float opacity1 = params.opacity;

    Rect interior = area;
    const SourceView* const sources[2] = {&backdrop, &top};
    for (const SourceView* v : sources) {
        const Rect in = interiorRegionOf(*v, area);
        if (in.x0 > interior.x0) interior.x0 = in.x0;
        if (in.y0 > interior.y0) interior.y0 = in.y0;
        if (in.x1 < interior.x1) interior.x1 = in.x1;
        if (in.y1 < interior.y1) interior.y1 = in.y1;
    }
    if (!kernelHoldsPixels(backdrop.bounds) || !kernelHoldsPixels(top.bounds) || !kernelHoldsPixels(interior))
        interior = Rect{area.x0, area.y0, area.x0, area.y0};

    const std::int64_t ax0 = area.x0, ax1 = area.x1, ix0 = interior.x0, ix1 = interior.x1;
    [[maybe_unused]] const bool stream =
        streamSampleStores<K::Px::sample>(std::int64_t(dst.bounds.y1) - dst.bounds.y0, dst.rowBytes);
    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        const std::int64_t row = y - area.y0;
        std::int64_t dOff = (y - dst.bounds.y0) * dst.rowBytes + (ax0 - dst.bounds.x0) * z;
        std::int64_t bOff = (y - backdrop.bounds.y0) * backdrop.rowBytes + (ax0 - backdrop.bounds.x0) * z;
        std::int64_t sOff = (y - top.bounds.y0) * top.rowBytes + (ax0 - top.bounds.x0) * z;
        std::int64_t x = ax0;
        auto pixelStep = [&] {
            const std::uint8_t* bp =
                kernelInside(backdrop.bounds, x, y) ? backdrop.pixels + bOff : backdrop.zeroPixel;
            const std::uint8_t* sp = kernelInside(top.bounds, x, y) ? top.pixels + sOff : top.zeroPixel;
            if (scalar) scalar(bp, sp, opacity1, dst.pixels + dOff);
            else blendPixelVector<T>(math, opacity, dst.pixels + dOff, bp, sp);
            dOff += z;
            bOff += z;
            sOff += z;
            ++x;
        };
        if (y >= interior.y0 && y < interior.y1) {
            while (x < ix0) pixelStep();
            while (x < ax1 && !kernelAligned16(dst.pixels + dOff)) pixelStep();
            if (x + 3 < ix1) {
                const std::int64_t quads = (ix1 - x) / 4;
                const std::uint8_t* bp = backdrop.pixels + bOff;
                const std::uint8_t* sp = top.pixels + sOff;
                if (kernelAligned16(bp) && kernelAligned16(sp))
                    blendQuadRun<T, true>(math, opacity, dst.pixels + dOff, bp, sp, quads, stream);
                else
                    blendQuadRun<T, false>(math, opacity, dst.pixels + dOff, bp, sp, quads, stream);
                x += 4 * quads;
                dOff += 4 * z * quads;
                bOff += 4 * z * quads;
                sOff += 4 * z * quads;
            }
        }
        while (x < ax1) pixelStep();
        if ((row & 31) == 0) progress.update(row, rows);
    }
    // Streamed stores are weakly ordered: visible before the band is handed back.
    if constexpr (K::Px::sample == SampleType::F32)
        if (stream) _mm_sfence();
}

inline SourceView kernelSource(const ImageView& v, const std::uint8_t* zero) {
    SourceView s;
    s.bounds = v.bounds;
    s.pixels = v.pixels;
    s.rowBytes = v.rowBytes;
    s.zeroPixel = zero;
    return s;
}

// The door into the kernels of one pixel type in this build: modes 1–40 run
// their own driver, 41 Normal's with the sources exchanged, every other value
// Normal's.
template <PixelType T>
void blendDispatch(const ImageView& dst, const ImageView& backdrop, const ImageView& layer, const Rect& area,
                   Progress& progress, std::int32_t mode, float opacity) {
    using K = BlendKernelTraits<T>;
    alignas(16) const std::uint8_t zeroPixel[64] = {};
    const SourceView b = kernelSource(backdrop, zeroPixel), s = kernelSource(layer, zeroPixel);
    BlendParams params;
    for (float& o : params.opacity4) o = opacity;
    params.opacity = opacity;

    const bool own = static_cast<std::uint32_t>(mode) - 1u < 40u;
    const int m = own ? mode : 0;
    const SourceView& first = mode == 41 ? s : b;
    const SourceView& second = mode == 41 ? b : s;
    const BlendScalarStepFn scalar = blendScalarStep<T>(m);
    if (K::inlineHotModes && m == 0) {
        blendRowsKernel<T>(dst, first, second, area, params, progress, InlineMath<0>{}, scalar);
    } else if (K::inlineHotModes && m == 31) {
        blendRowsKernel<T>(dst, first, second, area, params, progress, InlineMath<31>{}, scalar);
    } else {
        QuadMathFn fn = kQuadMath[m];
        if (m >= 26 && m <= 29) {
            if constexpr (K::clipGuard == ClipGuard::LumaGrey)
                fn = K::greySat == GreySat::Zero && m <= 27 ? kQuadMathLumaGreyClipZeroSat[m - 26]
                                                            : kQuadMathLumaGreyClip[m - 26];
            else if constexpr (K::clipGuard == ClipGuard::ZeroBelowLumaAbove)
                fn = kQuadMathZeroBelowLumaAboveClip[m - 26];
        }
        blendRowsKernel<T>(dst, first, second, area, params, progress, TableMath{fn, m}, scalar);
    }
}

#define OV_BLEND_KERNELS_INSTANTIATE(TYPE)                                                                     \
    template void blendDispatch<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,       \
                                                 const Rect&, Progress&, std::int32_t, float);
