/*
 * Fetches the extra images a render needs, either image-reference parameters or the input at
 * another time, from the host, and hands each one to the render as a Layer in its request's slot.
 * ImageParameterList holds one record per request, plus one owned Layer per slot; the constructor
 * decides once whether every record holds a texture or every record holds a bitmap.
 * fetchImageParameter turns the request's ordinal into a parameter id, refetches record i, and
 * replaces layer i with a new Layer that wraps the record's image. The record, not the Layer,
 * holds the host reference, so a record must outlive the Layer that shows its image. Bitmap
 * records either take bitmaps straight from the host, or read a fetched texture back through
 * OpenGL into host memory that the record keeps.
 */
#include "OVCommon/OVBase/ImageParameterList.h"

#include <stdexcept>
#include <utility>

#include "OVCommon/OVBase/FxParameters.h"
#include "OVCommon/OVBase/GLCalls.h"
#include "OVCommon/OVBase/Layer.h"
#include "OVCommon/OVBase/LayerFormat.h"
#include "OVCommon/OVBase/TextureTransfer.h"
#include "image/Exception.h"

namespace OV::Host::FxPlug {

namespace {

// The pointer is cleared before the release, so a record never keeps an image it has already
// released; a null pointer is left alone.
template <class T>
void releaseImage(T*& image) noexcept {
    if (image) std::exchange(image, nullptr)->release();
}

// Null for a null image, for an image of another type, or for a texture-type image that is not an
// FxTexture.
FxTexture* textureOf(FxImage* image) {
    return image && image->imageType() == kFxImageTypeTexture ? dynamic_cast<FxTexture*>(image) : nullptr;
}

// Asks for a texture of parameter id (the input for 0); null when the host
// has no interface for it, answers NO or gives none.
FxTexture* fetchTexture(Host& host, FxParamId id, double time) {
    FxTexture* texture = nullptr;
    bool answered = false;
    // Id 0 means the input, which only the temporal-image interface delivers; any other id goes
    // through parameter retrieval.
    if (id != 0) {
        if (auto* api = FxApiFor<FxParameterRetrievalAPI>(host.apiManager))
            answered = api->getTexture(texture, nullptr, nullptr, host.renderInfo, id, time);
    } else if (auto* api = FxApiFor<FxTemporalImageAPI>(host.apiManager)) {
        answered = api->getInputTexture(texture, host.renderInfo, time);
    }
    // Whatever the pointer holds after a NO answer is released, so callers only ever see non-null
    // images that were answered.
    if (!answered) releaseImage(texture);
    return texture;
}

// The bitmap twin of fetchTexture, with the same id rule and the same release on a NO answer.
FxBitmap* fetchBitmap(Host& host, FxParamId id, double time) {
    FxBitmap* bitmap = nullptr;
    bool answered = false;
    if (id != 0) {
        if (auto* api = FxApiFor<FxParameterRetrievalAPI>(host.apiManager))
            answered = api->getBitmap(bitmap, nullptr, nullptr, host.renderInfo, id, time);
    } else if (auto* api = FxApiFor<FxTemporalImageAPI>(host.apiManager)) {
        answered = api->getInputBitmap(bitmap, host.renderInfo, time);
    }
    if (!answered) releaseImage(bitmap);
    return bitmap;
}

// Releases the fetched texture on every way out of fetchParameterBitmap, including early returns
// and exceptions from allocation or readback.
class TextureReference {
public:
    explicit TextureReference(FxTexture* texture) noexcept : texture_(texture) {}
    ~TextureReference() { releaseImage(texture_); }
    TextureReference(const TextureReference&) = delete;
    TextureReference& operator=(const TextureReference&) = delete;

private:
    FxTexture* texture_;
};

}  // namespace

// ---- records ----

ParameterBitmap::~ParameterBitmap() { releaseParameterBitmap(*this); }

// The source keeps its fetched flag but loses its bitmap and memory, so its destructor releases
// nothing that now belongs to this record.
ParameterBitmap::ParameterBitmap(ParameterBitmap&& other) noexcept
    : host(other.host),
      bitmap(std::exchange(other.bitmap, nullptr)),
      memory(std::move(other.memory)),
      fetched(other.fetched) {}

// This record's own bitmap and memory are released first, so assigning over a filled record drops
// its old reference; self-assignment is skipped because that release would destroy the very image
// being kept.
ParameterBitmap& ParameterBitmap::operator=(ParameterBitmap&& other) noexcept {
    if (this != &other) {
        releaseParameterBitmap(*this);
        host = other.host;
        bitmap = std::exchange(other.bitmap, nullptr);
        memory = std::move(other.memory);
        fetched = other.fetched;
    }
    return *this;
}

ParameterTexture::~ParameterTexture() { releaseParameterTexture(*this); }

ParameterTexture::ParameterTexture(ParameterTexture&& other) noexcept
    : host(other.host), texture(std::exchange(other.texture, nullptr)), fetched(other.fetched) {}

ParameterTexture& ParameterTexture::operator=(ParameterTexture&& other) noexcept {
    if (this != &other) {
        releaseParameterTexture(*this);
        host = other.host;
        texture = std::exchange(other.texture, nullptr);
        fetched = other.fetched;
    }
    return *this;
}

void releaseParameterBitmap(ParameterBitmap& record) noexcept {
    releaseImage(record.bitmap);
    // The bitmap wrapped this memory: it goes only after the bitmap.
    record.memory.reset();
    // A released record reads as not fetched; fetchParameterBitmap sets it true again before
    // fetching.
    record.fetched = false;
}

void releaseParameterTexture(ParameterTexture& record) noexcept { releaseImage(record.texture); }

// ---- the list ----

ImageParameterList::ImageParameterList(Host& host, std::uint64_t count, Layer& output)
    : layers(count, nullptr), outputLayer(&output), host(&host) {
    // The kind is chosen once, and fetchImageParameter later picks the kind by whether textures is
    // empty; with count 0 both vectors stay empty.
    const bool textureRecords = host.usesGpu() && textureOf(output.image) != nullptr;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (textureRecords)
            textures.emplace_back(&host);
        else
            bitmaps.emplace_back(&host);
    }
}

ImageParameterList::~ImageParameterList() { deleteLayers(layers); }

// Example: with parameters [float, image, color, image], ordinal 2 counts the image at index 1 as
// the first, returns the id of index 3, and ordinal 3 throws.
FxParamId imageParameterId(const Parameters& params, std::uint64_t ordinal) {
    if (ordinal == 0) return 0;
    std::uint64_t seen = 0;
    for (int i = 0; i < params.count(); ++i) {
        if (params.descriptor(i).type != Param::ParamType::ImageReference) continue;
        if (++seen == ordinal) return params.parameterIdForIndex(i);
    }
    throw std::invalid_argument("Invalid layer");
}

void fetchImageParameters(ImageParameterList& list, Host& host, const Parameters& params) {
    for (std::uint64_t i = 0; i < list.requests.size(); ++i) fetchImageParameter(list, host, params, i);
}

void fetchImageParameter(ImageParameterList& list, Host& host, const Parameters& params, std::uint64_t i) {
    // Checked against the record vector that the constructor filled, so a request beyond the
    // layers or the records throws before anything is fetched.
    if (i >= list.requests.size() || i >= list.layers.size() ||
        i >= (list.textures.empty() ? list.bitmaps.size() : list.textures.size()))
        throw OV::Exception("OV::Host::FxPlug::fetchImageParameter", "an image request without a record");
    const FrameEntry& request = list.requests[i];
    const FxParamId id = imageParameterId(params, request.layerIndex);
    // Example: an offset of -1 asks for the image at renderInfo.time - 1, and an offset of 0 asks
    // for the frame being rendered.
    const double time = host.renderInfo.time + request.timeOffset;

    FxImage* image = nullptr;
    if (!list.textures.empty()) {
        ParameterTexture& record = list.textures[i];
        // Refreshed on every fetch, so the record uses the host passed in here, not the one given
        // at construction.
        record.host = &host;
        fetchParameterTexture(record, id, time);
        // A record that was not fetched leaves image null, so the new Layer has no image and empty
        // bounds.
        if (record.fetched) image = record.texture;
    } else {
        ParameterBitmap& record = list.bitmaps[i];
        record.host = &host;
        fetchParameterBitmap(record, id, time);
        if (record.fetched) image = record.bitmap;
    }
    // The old Layer only wrapped the record's previous image, which the fetch above has already
    // released, so it is deleted before the new Layer is made.
    delete std::exchange(list.layers[i], nullptr);
    list.layers[i] = new Layer(&host, image, nullptr);
}

void releaseImageParameter(ImageParameterList& list, std::uint64_t i) noexcept {
    if (i < list.bitmaps.size()) releaseParameterBitmap(list.bitmaps[i]);
    if (i < list.textures.size()) releaseParameterTexture(list.textures[i]);
}

void fetchParameterTexture(ParameterTexture& record, FxParamId id, double time) {
    // The previous texture is released first, so a failed refetch never leaves the old image in
    // the record.
    releaseParameterTexture(record);
    record.fetched = true;
    // Without a host the record stays empty; otherwise fetched records whether fetchTexture
    // returned a texture.
    if (!record.host || !(record.texture = fetchTexture(*record.host, id, time))) record.fetched = false;
}

void fetchParameterBitmap(ParameterBitmap& record, FxParamId id, double time) {
    // Only the bitmap is released; the memory block stays so a later readback can reuse it.
    releaseImage(record.bitmap);
    record.fetched = true;
    if (!record.host) {
        record.fetched = false;
        return;
    }
    Host& host = *record.host;
    // Bitmaps come straight from the host only when the host app supports temporal bitmaps and
    // this host has temporal images; every other case takes the texture readback path.
    if (host.hostApp().supportsTemporalBitmaps() && host.temporalImages) {
        if (!(record.bitmap = fetchBitmap(host, id, time))) record.fetched = false;
        return;
    }

    FxTexture* texture = fetchTexture(host, id, time);
    const TextureReference held(texture);
    if (!texture) {
        record.fetched = false;
        return;
    }
    // Example: a 16-bit texture gets a 32-bit bitmap description; any depth still other than 8 or
    // 32 is refused.
    HostImageInfo info = texture->imageInfo();
    if (info.depth == 16) info.depth = 32;
    info.imageKind = kFxImageTypeBitmap;
    info.channelOrder = transferChannelOrder(info.depth);
    if (info.depth != 8 && info.depth != 32) {
        record.fetched = false;
        return;
    }
    // The block is made once per record and then reallocated on each fetch to the size this image
    // needs.
    if (!record.memory) record.memory = std::make_unique<HostMemoryBlock>(&host);
    const auto width = static_cast<std::int64_t>(info.width), height = static_cast<std::int64_t>(info.height);
    const std::uint64_t rowBytes = bitmapRowBytes(width, info.depth);
    record.memory->allocate(bitmapByteSize(width, height, info.depth));
    record.bitmap = FxBitmap::create(info, static_cast<std::int64_t>(rowBytes), record.memory->data());
    // On failure the memory stays in the record, to be reused or freed with it.
    if (!record.bitmap) {
        record.fetched = false;
        return;
    }
    // Origin and premultiplication are copied, so consumers read the bitmap the same way they
    // would read the texture.
    record.bitmap->setOrigin(texture->origin());
    record.bitmap->setPremultiplied(texture->isPremultiplied());
    // A failed readback drops the bitmap but keeps the memory.
    if (!readTextureIntoBitmap(host, *texture, *record.bitmap)) {
        releaseImage(record.bitmap);
        record.fetched = false;
    }
}

bool readTextureIntoBitmap(Host& host, FxTexture& texture, FxBitmap& bitmap) {
    // The texture is drawn over the current output texture, so without one there is nowhere to
    // draw.
    FxTexture* output = textureOf(host.outputImage);
    void* pixels = bitmap.dataPtr();
    if (!output || !pixels || bitmap.width() == 0 || bitmap.height() == 0 || !gl::hasCurrentContext()) return false;
    std::int32_t rowLength = 0;
    {
        // A temporary Layer over the bitmap lets this reuse layerRowBytes; the Layer wraps without
        // owning, so it leaves the bitmap alone when it goes.
        const Layer view(&host, &bitmap, nullptr);
        // Row length for the pack state, derived from the bitmap's row step and its bytes per
        // channel (depth / 8, so 1 for 8-bit and 4 for 32-bit).
        rowLength = transferRowLength(layerRowBytes(view), bitmap.depth() / 8);
    }

    // Coordinates of the source and of the output texture: the source quad is drawn over the
    // output's area, and that area is then read back.
    double tLeft = 0, tRight = 0, tBottom = 0, tTop = 0, oLeft = 0, oRight = 0, oBottom = 0, oTop = 0;
    texture.getTextureCoords(&tLeft, &tRight, &tBottom, &tTop);
    output->getTextureCoords(&oLeft, &oRight, &oBottom, &oTop);

    // Constructed before the first bind, so its lifetime covers every GL state change below.
    gl::SavedDrawState saved;
    texture.bind();
    texture.enable();
    gl::prepareTextureDraw();
    gl::drawTexturedQuad(tLeft, tRight, tBottom, tTop, oLeft, oRight, oBottom, oTop);
    texture.disable();
    // Set just before the read, with the row length derived above, so that readPixels lays out
    // rows at the bitmap's row step.
    gl::setPackState(1, rowLength);
    gl::readPixels(static_cast<std::int64_t>(bitmap.width()), static_cast<std::int64_t>(bitmap.height()),
                   bitmap.depth(), pixels);
    return true;
}

void deleteLayers(std::vector<Layer*>& layers) noexcept {
    // Each slot is nulled after its delete, so a later deleteLayers or fetch never deletes it
    // twice.
    for (Layer*& layer : layers) delete std::exchange(layer, nullptr);
}

}  // namespace OV::Host::FxPlug
