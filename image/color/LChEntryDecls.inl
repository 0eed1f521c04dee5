// The entries of one build, one per operation and pixel type; included inside
// the build's namespace. Defined in LChRows.inl and instantiated in the
// build's per-sample-type files.

template <PixelType T>
bool rangeMixEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                   Progress& progress, const LChRange& range);
template <PixelType T>
bool rangeMaskEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                    Progress& progress, const LChRange& range);
template <PixelType T>
bool rangeMatteEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                     Progress& progress, const LChRange& range);
template <PixelType T>
bool rangeMixInverseEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                          Progress& progress, const LChRange& range);
template <PixelType T>
bool rangeMaskInverseEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                           Progress& progress, const LChRange& range);
template <PixelType T>
bool rangeMatteInverseEntry(const ImageView& dst, const ImageView& first, const ImageView& second,
                            const Rect& area, Progress& progress, const LChRange& range);
template <PixelType T>
bool rangeLChAdjustEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                         Progress& progress, const LChRange& range, float hueShift, float chromaFactor,
                         float lightnessFactor);
template <PixelType T>
bool rangeLChAdjustInverseEntry(const ImageView& dst, const ImageView& first, const ImageView& second,
                                const Rect& area, Progress& progress, const LChRange& range, float hueShift,
                                float chromaFactor, float lightnessFactor);
template <PixelType T>
bool lchAdjustEntry(const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                    float hueShift, float chromaFactor, float lightnessFactor);
