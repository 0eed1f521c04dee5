// The entry blocks of one build, included inside that build's namespace after
// OpsKernels.inl; the entries are instantiated in the build's per-type units.

#define OV_OPS_EXTERN(TYPE) OV_OPS_ENTRIES(extern template, TYPE)
OV_OPS_EXTERN(ARGB_U8) OV_OPS_EXTERN(ARGB_U15) OV_OPS_EXTERN(ARGB_U16) OV_OPS_EXTERN(ARGB_F32)
OV_OPS_EXTERN(BGRA_U8) OV_OPS_EXTERN(BGRA_U15) OV_OPS_EXTERN(BGRA_U16) OV_OPS_EXTERN(BGRA_F32)
OV_OPS_EXTERN(RGBA_U8) OV_OPS_EXTERN(RGBA_U15) OV_OPS_EXTERN(RGBA_U16) OV_OPS_EXTERN(RGBA_F32)
#undef OV_OPS_EXTERN

// Entries 12 to 15 name no pixel type: nothing is read or written.
template <class... Args>
bool noEntry(Args...) {
    return false;
}

#define OV_OPS_BLOCK(NAME, ENTRY, ...)                                                                        \
    const PixelTypeEntryBlock<ENTRY> NAME = {{                                                                \
        &NAME##Entry<PixelType::ARGB_U8>, &NAME##Entry<PixelType::ARGB_U15>, &NAME##Entry<PixelType::ARGB_U16>, \
        &NAME##Entry<PixelType::ARGB_F32>, &NAME##Entry<PixelType::BGRA_U8>, &NAME##Entry<PixelType::BGRA_U15>, \
        &NAME##Entry<PixelType::BGRA_U16>, &NAME##Entry<PixelType::BGRA_F32>, &NAME##Entry<PixelType::RGBA_U8>, \
        &NAME##Entry<PixelType::RGBA_U15>, &NAME##Entry<PixelType::RGBA_U16>, &NAME##Entry<PixelType::RGBA_F32>, \
        &noEntry<__VA_ARGS__>, &noEntry<__VA_ARGS__>, &noEntry<__VA_ARGS__>, &noEntry<__VA_ARGS__>,           \
    }};

namespace {
#if !defined(__SSE4_1__)
OV_OPS_BLOCK(solidFill, SolidFillEntry, const ImageView&, const Rect&, Progress&, const float*)
#endif
OV_OPS_BLOCK(linearGradient, LinearGradientEntry, const ImageView&, const Rect&, Progress&, const float*,
             const float*, const float*)
OV_OPS_BLOCK(radialGradient, RadialGradientEntry, const ImageView&, const Rect&, Progress&, const float*,
             const float*, float, float, float)
OV_OPS_BLOCK(gradientMap, GradientMapEntry, const ImageView&, const ImageView&, const Rect&, Progress&,
             const float*, const float*)
OV_OPS_BLOCK(edgeMagnitude, EdgeMagnitudeEntry, const ImageView&, const ImageView&, const ImageView&, const Rect&,
             Progress&, float)
OV_OPS_BLOCK(edgeMagnitudeInverse, EdgeMagnitudeEntry, const ImageView&, const ImageView&, const ImageView&,
             const Rect&, Progress&, float)
OV_OPS_BLOCK(absDifference, AbsDifferenceEntry, const ImageView&, const ImageView&, const ImageView&, const Rect&,
             Progress&)
OV_OPS_BLOCK(median3x3, Median3x3Entry, const ImageView&, const ImageView&, const Rect&, Progress&)
OV_OPS_BLOCK(medianSharpen, MedianSharpenEntry, const ImageView&, const ImageView&, const Rect&, Progress&, float)
OV_OPS_BLOCK(medianDifferenceBlend, MedianDifferenceBlendEntry, const ImageView&, const ImageView&,
             const ImageView&, const Rect&, Progress&, float)
OV_OPS_BLOCK(clampedRatioGain, ClampedRatioGainEntry, const ImageView&, const ImageView&, const ImageView&,
             const ImageView&, const Rect&, Progress&, float)
}  // namespace
#undef OV_OPS_BLOCK

const OpsEntryBlocks entryBlocks = {
#if defined(__SSE4_1__)
    nullptr,
#else
    &solidFill,
#endif
    &linearGradient, &radialGradient, &gradientMap, &edgeMagnitude, &edgeMagnitudeInverse,
    &absDifference,  &median3x3,      &medianSharpen, &medianDifferenceBlend, &clampedRatioGain,
};

#if !defined(__SSE4_1__)
__m128i median9S32OutOfLine(__m128i (&taps)[9]) { return Median9<DomainS32>(taps); }
#endif

// The network of this build on raw lanes, for the tests of the network itself.
void median9Lanes(Median9Domain domain, const std::uint8_t (*taps)[16], std::uint8_t* out16) {
    if (domain == Median9Domain::F32) {
        __m128 v[9];
        for (int i = 0; i < 9; ++i) v[i] = _mm_loadu_ps(reinterpret_cast<const float*>(taps[i]));
        _mm_storeu_ps(reinterpret_cast<float*>(out16), Median9<DomainF32>(v));
        return;
    }
    __m128i v[9];
    for (int i = 0; i < 9; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[i]));
    __m128i r;
    switch (domain) {
    case Median9Domain::U8: r = Median9<DomainU8>(v); break;
    case Median9Domain::U16: {
#if defined(__SSE4_1__)
        r = Median9<DomainU16>(v);
#else
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        for (auto& t : v) t = _mm_add_epi16(t, bias);
        r = _mm_add_epi16(Median9<DomainU16>(v), bias);
#endif
        break;
    }
    case Median9Domain::S16: r = Median9<DomainS16>(v); break;
    default: r = median9OfS32(v); break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out16), r);
}
