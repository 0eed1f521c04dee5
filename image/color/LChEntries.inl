// The nine entry blocks of one build, included inside the build's namespace
// after LChRows.inl (which declares the entries).

namespace {
bool rangeNoEntry(const ImageView&, const ImageView&, const ImageView&, const Rect&, Progress&, const LChRange&) {
    return false;
}
bool rangeAdjustNoEntry(const ImageView&, const ImageView&, const ImageView&, const Rect&, Progress&,
                        const LChRange&, float, float, float) {
    return false;
}
bool lchAdjustNoEntry(const ImageView&, const ImageView&, const Rect&, Progress&, float, float, float) {
    return false;
}
}  // namespace

#define OV_LCH_BLOCK(NAME, NONE)                                                                        \
    {{&NAME<PixelType::ARGB_U8>, &NAME<PixelType::ARGB_U15>, &NAME<PixelType::ARGB_U16>,                 \
      &NAME<PixelType::ARGB_F32>, &NAME<PixelType::BGRA_U8>, &NAME<PixelType::BGRA_U15>,                 \
      &NAME<PixelType::BGRA_U16>, &NAME<PixelType::BGRA_F32>, &NAME<PixelType::RGBA_U8>,                 \
      &NAME<PixelType::RGBA_U15>, &NAME<PixelType::RGBA_U16>, &NAME<PixelType::RGBA_F32>, &NONE, &NONE, \
      &NONE, &NONE}}

const RangeEntryBlock rangeMixEntryBlock = OV_LCH_BLOCK(rangeMixEntry, rangeNoEntry);
const RangeEntryBlock rangeMaskEntryBlock = OV_LCH_BLOCK(rangeMaskEntry, rangeNoEntry);
const RangeEntryBlock rangeMatteEntryBlock = OV_LCH_BLOCK(rangeMatteEntry, rangeNoEntry);
const RangeEntryBlock rangeMixInverseEntryBlock = OV_LCH_BLOCK(rangeMixInverseEntry, rangeNoEntry);
const RangeEntryBlock rangeMaskInverseEntryBlock = OV_LCH_BLOCK(rangeMaskInverseEntry, rangeNoEntry);
const RangeEntryBlock rangeMatteInverseEntryBlock = OV_LCH_BLOCK(rangeMatteInverseEntry, rangeNoEntry);
const RangeAdjustEntryBlock rangeLChAdjustEntryBlock = OV_LCH_BLOCK(rangeLChAdjustEntry, rangeAdjustNoEntry);
const RangeAdjustEntryBlock rangeLChAdjustInverseEntryBlock =
    OV_LCH_BLOCK(rangeLChAdjustInverseEntry, rangeAdjustNoEntry);
const LChAdjustEntryBlock lchAdjustEntryBlock = OV_LCH_BLOCK(lchAdjustEntry, lchAdjustNoEntry);
#undef OV_LCH_BLOCK

const LChEntryBlocks lchEntryBlocks = {
    &rangeMixEntryBlock,        &rangeMaskEntryBlock,         &rangeMatteEntryBlock,
    &rangeMixInverseEntryBlock, &rangeMaskInverseEntryBlock,  &rangeMatteInverseEntryBlock,
    &rangeLChAdjustEntryBlock,  &rangeLChAdjustInverseEntryBlock, &lchAdjustEntryBlock,
};

void lchStoreQuadSamples(SampleType s, const float* planes, std::uint8_t* dst) {
    __m128 pl[4];
    for (int k = 0; k < 4; ++k) pl[k] = _mm_loadu_ps(planes + 4 * k);
    switch (s) {
    case SampleType::U8: lchStoreQuad<SampleType::U8>(dst, pl); break;
    case SampleType::U15: lchStoreQuad<SampleType::U15>(dst, pl); break;
    case SampleType::U16: lchStoreQuad<SampleType::U16>(dst, pl); break;
    default: lchStoreQuad<SampleType::F32>(dst, pl); break;
    }
}
