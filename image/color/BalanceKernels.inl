// The balance kernels of one build and pixel type, declared once. Included
// inside an instruction-set namespace (sse2, sse41). The member definitions
// are in BalanceRows.inl and are instantiated explicitly, one unit per pixel
// type and build; the entry-block unit sees only these declarations.

template <PixelType T, BalanceVariant V>
struct BalanceKernels {
    // Every pixel of `area`: read from src, written to dst at the same
    // coordinates, no bounds test (the area lies inside both images).
    static void rows(const ImageView& dst, const ImageView& src, const Rect& area, const BalanceParams& params,
                     Progress& progress);
    static bool scalarEntry(const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                            float scale, float offset, float gamma);
    static bool vectorEntry(const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                            const float* scaleRGBA, const float* offsetRGBA, float gamma);
};
