// The entry block of one build, included inside that build's namespace; the
// entries themselves are instantiated in the build's per-sample-type files.

template <PixelType T>
bool hsvccEntry(const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress, float hueShift,
                float saturationFactor, float valueFactor);

// Type indices 12 to 15 name no pixel type: nothing is read or written.
inline bool hsvccNoEntry(const ImageView&, const ImageView&, const Rect&, Progress&, float, float, float) {
    return false;
}

const HsvccEntryBlock hsvccEntryBlock = {{
    &hsvccEntry<PixelType::ARGB_U8>, &hsvccEntry<PixelType::ARGB_U15>,
    &hsvccEntry<PixelType::ARGB_U16>, &hsvccEntry<PixelType::ARGB_F32>,
    &hsvccEntry<PixelType::BGRA_U8>, &hsvccEntry<PixelType::BGRA_U15>,
    &hsvccEntry<PixelType::BGRA_U16>, &hsvccEntry<PixelType::BGRA_F32>,
    &hsvccEntry<PixelType::RGBA_U8>, &hsvccEntry<PixelType::RGBA_U15>,
    &hsvccEntry<PixelType::RGBA_U16>, &hsvccEntry<PixelType::RGBA_F32>,
    &hsvccNoEntry, &hsvccNoEntry, &hsvccNoEntry, &hsvccNoEntry,
}};
