// The blend entry block of one build, included inside that build's
// namespace by its own unit (compiled with only that build's flag).

template <PixelType T>
bool blendEntry(const ImageView& dst, const ImageView& backdrop, const ImageView& layer, const Rect& area,
                Progress& progress, std::int32_t mode, float opacity) {
    if constexpr (blendKernelsBuilt(T, kBlendBuild)) {
        blendDispatch<T>(dst, backdrop, layer, area, progress, mode, opacity);
        return true;
    } else {
        (void)dst, (void)backdrop, (void)layer, (void)area, (void)progress, (void)mode, (void)opacity;
        return false;
    }
}

// Type indices 12 to 15 name no pixel type: nothing is read or written.
bool blendNoEntry(const ImageView&, const ImageView&, const ImageView&, const Rect&, Progress&, std::int32_t, float) {
    return false;
}

const BlendEntryBlock blendEntryBlock = {{
    &blendEntry<PixelType::ARGB_U8>, &blendEntry<PixelType::ARGB_U15>,
    &blendEntry<PixelType::ARGB_U16>, &blendEntry<PixelType::ARGB_F32>,
    &blendEntry<PixelType::BGRA_U8>, &blendEntry<PixelType::BGRA_U15>,
    &blendEntry<PixelType::BGRA_U16>, &blendEntry<PixelType::BGRA_F32>,
    &blendEntry<PixelType::RGBA_U8>, &blendEntry<PixelType::RGBA_U15>,
    &blendEntry<PixelType::RGBA_U16>, &blendEntry<PixelType::RGBA_F32>,
    &blendNoEntry, &blendNoEntry, &blendNoEntry, &blendNoEntry,
}};
