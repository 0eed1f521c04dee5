/*
 * Tests how image parameters reach a render. A request names a layer ordinal (0 for the input, 1
 * for the one declared image parameter) and a time offset. `fetchImageParameters` asks the
 * reference host for each request and wraps the answer in a `Layer`, keeping a bitmap or texture
 * record with a `fetched` flag. That record's references go back on `releaseImageParameter` or
 * when the list is destroyed. The fixture's image provider logs every (id, time) it is asked for,
 * so each test can check which parameter was fetched and at what time, how many references are
 * still held, and how much memory is live.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "GLTestSupport.h"
#include "OVCommon/OVBase/FxParameters.h"
#include "OVCommon/OVBase/ImageParameterList.h"
#include "OVCommon/OVBase/ParamDesc.h"
#include "host/HostBitmap.h"
#include "image/Exception.h"

namespace gltest {
namespace {

using OV::Host::Param::ParamDesc;
using OV::Host::Param::ParamType;
using RefHost::ParamKind;
using RefHost::ParamOp;

// Ordinals index this table: the second parameter is the image reference.
constexpr FxParamId kIds[] = {10, 20, 30};
constexpr FxParamId kImageId = 20;

// Three parameters whose second is the one image reference.
void declareThree(Parameters& params) {
    params.declare(OV::Host::Param::makeFloatParam("Amount", 0x616D6E74, 1, 1, 0, 2, 0, 2, 0));
    // The image parameter is declared by type and name alone.
    ParamDesc image;
    image.type = ParamType::ImageReference;
    image.name = "Matte";
    params.declare(image);
    params.declare(OV::Host::Param::makeToggleParam("Invert", 0x696E7674, false, false, 0));
}

// A set of three parameters whose second is the one image reference.
class ImageParameters : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        declareThree(params);

        // The reference host also stores an image-reference parameter under the same id, next to
        // the adapter's declaration.
        RefHost::HostParameter stored;
        stored.kind = ParamKind::ImageReference;
        stored.id = kImageId;
        stored.name = "Matte";
        ASSERT_TRUE(ref.parameters().create(stored));
        // Any id other than kImageId gets the input image, so ordinal-0 requests (asked with id 0)
        // return inputImage.
        ref.setImageProvider([this](FxParamId id, double time) -> FxRef<FxImage> {
            asked.push_back({id, time});
            return id == kImageId ? parameterImage : inputImage;
        });
        // Requests are asked at 12 plus their offset: -2.5 gives 9.5, +1.0 gives 13.0.
        host.renderInfo.time = 12.0;
    }

    // One request for the image parameter (ordinal 1) or the input (0).
    void request(std::uint64_t ordinal, double offset = 0.0) {
        FrameEntry entry;
        entry.layerIndex = ordinal;
        entry.timeOffset = offset;
        list.requests.push_back(entry);
    }

    // Members initialise in declaration order, so this comma expression installs the parameter
    // tables before `params` is built from the host.
    bool tablesSet = (host.setParameterTables(kIds, {}), true);
    Parameters params{host};
    Layer outputLayer{&host};
    ImageParameterList list{host, 1, outputLayer};
    FxRef<FxImage> parameterImage, inputImage;
    std::vector<std::pair<FxParamId, double>> asked;
};

TEST_F(ImageParameters, IdsByOrdinalAndInvalidLayer) {
    // Ordinal 0 is the input and maps to id 0.
    EXPECT_EQ(imageParameterId(params, 0), 0u);
    EXPECT_EQ(imageParameterId(params, 1), kImageId);
    try {
        imageParameterId(params, 2);
        ADD_FAILURE() << "the second image parameter of a set that declares one";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid layer");
    }
    request(2);
    // An out-of-range ordinal throws before anything is stored in the layer slot.
    EXPECT_THROW(fetchImageParameters(list, host, params), std::invalid_argument);
    EXPECT_EQ(list.layers[0], nullptr);
}

TEST_F(ImageParameters, BitmapsFromTexturesCarryTheirTransferOrder) {
    // The render reads textures back: parameter textures are drawn where
    // the host's output texture lies (so through its framebuffer, float for
    // float images), and bitmaps come only through textures.
    host.temporalImages = false;

    struct Case {
        std::uint64_t depth;
        std::uint64_t channelOrder;
    };
    // Half-float (16) sources come back as 32-bit float bitmaps; 8-bit ones come back in channel
    // order 2 (A, R, G, B).
    for (const Case c : {Case{32, 0}, Case{8, 2}, Case{16, 0}}) {
        SCOPED_TRACE(c.depth);
        const std::uint64_t w = 5, h = 4;
        FxRef<HostTexture> out = outputTexture(w, h, c.depth == 8 ? 8 : 32);
        host.outputImage = out.get();
        const std::vector<std::uint8_t> bytes = bytePixels(w, h);
        // halfSample values survive half storage exactly, so the float comparison can be exact.
        const std::vector<float> floats = floatPixels(w, h, c.depth == 16 ? halfSample : floatSample);
        FxRef<HostTexture> source = texture(w, h, c.depth, c.depth == 8 ? (const void*)bytes.data() : floats.data());
        parameterImage = FxRef<FxImage>::retaining(source.get());
        asked.clear();

        ImageParameterList fetchList(host, 1, outputLayer);
        FrameEntry entry;
        entry.layerIndex = 1;
        entry.timeOffset = -2.5;
        fetchList.requests.push_back(entry);
        fetchImageParameters(fetchList, host, params);

        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, kImageId);
        EXPECT_EQ(asked[0].second, 9.5);
        ASSERT_EQ(fetchList.bitmaps.size(), 1u);
        const ParameterBitmap& record = fetchList.bitmaps[0];
        EXPECT_TRUE(record.fetched);
        ASSERT_NE(record.bitmap, nullptr);
        const std::uint64_t depth = c.depth == 16 ? 32 : c.depth;
        EXPECT_EQ(record.bitmap->depth(), depth);
        EXPECT_EQ(record.bitmap->imageInfo().imageKind, 1u);
        EXPECT_EQ(record.bitmap->imageInfo().channelOrder, c.channelOrder);
        // Rows are 32 bytes for 5 8-bit pixels (20 packed) and 96 for 5 float pixels (80 packed).
        EXPECT_EQ(record.bitmap->rowBytes(), std::int64_t(depth == 8 ? 32 : 96));
        ASSERT_NE(fetchList.layers[0], nullptr);
        EXPECT_EQ(fetchList.layers[0]->image, record.bitmap);
        // The two left are the test's `source` and `parameterImage`.
        EXPECT_EQ(source->retainCount(), 2u);  // the host's reference went back

        const Layer& layer = *fetchList.layers[0];
        for (std::int32_t y = 0; y < std::int32_t(h); ++y)
            for (std::int32_t x = 0; x < std::int32_t(w); ++x) {
                if (c.depth == 8) {
                    const std::vector<std::uint8_t> argb{byteSample(x, y, 3), byteSample(x, y, 0),
                                                         byteSample(x, y, 1), byteSample(x, y, 2)};
                    EXPECT_EQ(pixelOf<std::uint8_t>(layer, x, y), argb);
                } else {
                    const float* p = &floats[(std::size_t(y) * w + std::size_t(x)) * 4];
                    EXPECT_EQ(pixelOf<float>(layer, x, y), std::vector<float>(p, p + 4));
                }
            }
        // The one live block belongs to the record's bitmap; it is gone after the loop, once each
        // iteration's list has been destroyed.
        EXPECT_EQ(ref.memory().liveBlocks(), 1u);
    }
    EXPECT_EQ(ref.memory().liveBlocks(), 0u);
}

TEST_F(ImageParameters, HostBitmapsAreWrappedAsTheyCome) {
    RefHost::BitmapSpec spec;
    spec.width = 3;
    spec.height = 2;
    FxRef<RefHost::HostBitmap> bitmap = RefHost::HostBitmap::make(spec);
    parameterImage = FxRef<FxImage>::retaining(bitmap.get());
    inputImage = FxRef<FxImage>::retaining(bitmap.get());
    // Temporal images are on by default, so the host's bitmaps come straight through.
    ASSERT_TRUE(host.temporalImages);
    {
        ImageParameterList fetchList(host, 2, outputLayer);
        FrameEntry entry;
        entry.layerIndex = 1;
        fetchList.requests.push_back(entry);
        entry.layerIndex = 0;
        entry.timeOffset = 1.0;
        fetchList.requests.push_back(entry);
        fetchImageParameters(fetchList, host, params);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1], (std::pair<FxParamId, double>{0, 13.0}));
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(fetchList.bitmaps[std::size_t(i)].fetched);
            EXPECT_EQ(fetchList.layers[std::size_t(i)]->image, bitmap.get());
        }
        // The test holds three references (`bitmap`, `parameterImage`, `inputImage`) and each
        // fetched record one more; releasing record 0 drops one, and destroying the list drops the
        // last.
        EXPECT_EQ(bitmap->retainCount(), 5u);
        releaseImageParameter(fetchList, 0);
        EXPECT_EQ(bitmap->retainCount(), 4u);
        EXPECT_FALSE(fetchList.bitmaps[0].fetched);
    }
    EXPECT_EQ(bitmap->retainCount(), 3u);
    // Wrapping allocates nothing: no copy of the bitmap is made.
    EXPECT_EQ(ref.memory().allocationCount(), 0u);
}

TEST_F(ImageParameters, FailedFetchesMarkTheRecordAndWrapNoImage) {
    FxRef<HostTexture> out = outputTexture(2, 2, 8);
    FxRef<HostTexture> source = texture(2, 2, 8, nullptr);
    RefHost::BitmapSpec spec;
    spec.width = 2;
    spec.height = 2;
    FxRef<RefHost::HostBitmap> bitmap = RefHost::HostBitmap::make(spec);

    // Each failure is tried on both paths, and for both ordinals where it applies.
    enum class Failure { Refused, NoInterface, NoImage, NoOutputTexture, NoContext };
    struct Case {
        bool bitmaps;  // the host delivers bitmaps (else textures read back)
        std::uint64_t ordinal;
        Failure failure;
    };
    const Case cases[] = {
        {true, 1, Failure::Refused},        {true, 1, Failure::NoInterface},  {true, 1, Failure::NoImage},
        {true, 0, Failure::NoInterface},    {true, 0, Failure::NoImage},      {false, 1, Failure::Refused},
        {false, 1, Failure::NoInterface},   {false, 1, Failure::NoImage},     {false, 0, Failure::NoInterface},
        {false, 0, Failure::NoImage},       {false, 1, Failure::NoOutputTexture}, {false, 0, Failure::NoContext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bitmaps " << c.bitmaps << " ordinal " << c.ordinal << " failure "
                                          << int(c.failure));
        ref.parameters().clearRefusals();
        ref.setAllAvailable(true);
        host.temporalImages = c.bitmaps;
        host.outputImage = c.failure == Failure::NoOutputTexture ? nullptr : out.get();
        FxImage* image = c.failure == Failure::NoImage ? nullptr
                         : c.bitmaps                   ? static_cast<FxImage*>(bitmap.get())
                                                       : static_cast<FxImage*>(source.get());
        parameterImage = FxRef<FxImage>::retaining(image);
        inputImage = FxRef<FxImage>::retaining(image);
        // The refused operation is the one the path uses: GetBitmap for host bitmaps, GetTexture
        // for read-back textures.
        if (c.failure == Failure::Refused) ref.parameters().refuse(c.bitmaps ? ParamOp::GetBitmap : ParamOp::GetTexture);
        // Ordinal 1 needs the parameter-retrieval protocol and ordinal 0 the temporal-image
        // protocol, so each loses its own.
        if (c.failure == Failure::NoInterface)
            ref.setAvailable(c.ordinal ? FxProtocol::FxParameterRetrievalAPI : FxProtocol::FxTemporalImageAPI, false);

        ImageParameterList fetchList(host, 1, outputLayer);
        FrameEntry entry;
        entry.layerIndex = c.ordinal;
        fetchList.requests.push_back(entry);
        // With no current context the read-back cannot run; the context is made current again
        // after the fetch even when it fails.
        if (c.failure == Failure::NoContext) GLContext::releaseCurrent();
        EXPECT_NO_THROW(fetchImageParameters(fetchList, host, params));
        context.makeCurrent();
        EXPECT_FALSE(fetchList.bitmaps[0].fetched);
        ASSERT_NE(fetchList.layers[0], nullptr);
        EXPECT_EQ(fetchList.layers[0]->image, nullptr);
        // A failed fetch still yields a layer, but with no image and empty bounds.
        EXPECT_EQ(fetchList.layers[0]->bounds, (Rect{0, 0, 0, 0}));
        // No reference of the host's stays behind (the test holds two of the image).
        const bool held = c.failure != Failure::NoImage;
        // Three means the image the provider handed out is held only by the test's own references.
        EXPECT_EQ(bitmap->retainCount(), held && c.bitmaps ? 3u : 1u);
        EXPECT_EQ(source->retainCount(), held && !c.bitmaps ? 3u : 1u);
    }
    // Dropping the test's extra references after the loop brings both counts back to 1.
    parameterImage = {};
    inputImage = {};
    ref.setAllAvailable(true);
    EXPECT_EQ(bitmap->retainCount(), 1u);
    EXPECT_EQ(source->retainCount(), 1u);
}

TEST_F(ImageParameters, MoreRequestsThanRecordsFailClearly) {
    request(1);
    request(1);
    // Two requests against a one-record list must throw, not write past the records.
    EXPECT_THROW(fetchImageParameters(list, host, params), OV::Exception);
}

// An adapter that renders on the GPU keeps parameter textures as textures.
class GpuHost : public Host {
public:
    using Host::Host;
    // Reporting GPU use makes the list keep texture records instead of bitmap records.
    bool usesGpu() override { return true; }
};

TEST_F(ImageParameters, GpuRendersWrapTheTexturesThemselves) {
    GpuHost gpu(&ref, nullptr);
    FxRef<HostTexture> out = outputTexture(2, 2, 8);
    FxRef<HostTexture> source = texture(2, 2, 8, nullptr);
    parameterImage = FxRef<FxImage>::retaining(source.get());

    Layer bitmapOutput(&gpu);
    // Texture records are made only when the output layer carries a texture; a bitmap output gets
    // none.
    EXPECT_EQ(ImageParameterList(gpu, 1, bitmapOutput).textures.size(), 0u);
    Layer textureOutput(&gpu, out.get(), context.handle());
    ImageParameterList textureList(gpu, 1, textureOutput);
    EXPECT_EQ(textureList.bitmaps.size(), 0u);
    ASSERT_EQ(textureList.textures.size(), 1u);
    FrameEntry entry;
    entry.layerIndex = 1;
    textureList.requests.push_back(entry);
    fetchImageParameters(textureList, gpu, params);
    EXPECT_TRUE(textureList.textures[0].fetched);
    EXPECT_EQ(textureList.layers[0]->image, source.get());
    // The wrapped texture layer carries no GL context and covers the full 2 × 2 image.
    EXPECT_EQ(textureList.layers[0]->glContext, nullptr);
    EXPECT_EQ(textureList.layers[0]->bounds, (Rect{0, 0, 2, 2}));

    // Refetching after a refusal clears the earlier result and returns its reference; the 2 left
    // are `source` and `parameterImage`.
    ref.parameters().refuse(ParamOp::GetTexture);
    fetchImageParameters(textureList, gpu, params);
    EXPECT_FALSE(textureList.textures[0].fetched);
    EXPECT_EQ(textureList.layers[0]->image, nullptr);
    EXPECT_EQ(source->retainCount(), 2u);
}

// An effect that asks for the image parameter and copies it to its output,
// noting the adapter's images while it renders.
class MatteCopyHost : public Host {
public:
    using Host::Host;
    void declareParameters(Parameters& params) override { declareThree(params); }
    Rect inputRegionOfInterest(Parameters&, const Rect& outputBounds, const Rect&,
                               FrameRequestList& requests) override {
        // Asks for ordinal 1, the image parameter, for the whole output.
        requests.push_back(FrameRequest{1, 0, 0});
        return outputBounds;
    }
    void renderLayers(Parameters&, Layer&, Layer& output, Layer&, std::span<Layer* const> imageLayers) override {
        seenInput = inputImage;
        seenOutput = outputImage;
        const Layer* matte = imageLayers.empty() ? nullptr : imageLayers.front();
        matteFetched = matte && matte->image;
        if (!matteFetched) return;
        // Copies 4 bytes per pixel, which fits only 8-bit images.
        for (std::int32_t y = output.bounds.y0; y < output.bounds.y1; ++y)
            for (std::int32_t x = output.bounds.x0; x < output.bounds.x1; ++x)
                std::memcpy(pixelAddress(output, x, y), pixelAddress(*matte, x, y), 4);
    }

    FxImage* seenInput = nullptr;
    FxImage* seenOutput = nullptr;
    bool matteFetched = false;
};

TEST_F(ImageParameters, TextureRendersFetchParametersAgainstTheHostsOutputTexture) {
    // The render works on read-back bitmaps, but the adapter keeps the host's
    // textures: the parameter texture is drawn where the output texture lies.
    const std::uint64_t w = 6, h = 5;
    MatteCopyHost effect(&ref, nullptr);
    effect.setParameterTables(kIds, {});
    const std::vector<std::uint8_t> matte = bytePixels(w, h);
    const std::vector<std::uint8_t> grey(w * h * 4, 0x40);
    FxRef<HostTexture> source = texture(w, h, 8, matte.data());
    FxRef<HostTexture> in = texture(w, h, 8, grey.data());
    FxRef<HostTexture> out = outputTexture(w, h, 8);
    parameterImage = FxRef<FxImage>::retaining(source.get());

    HostRenderInfo info;
    info.time = 12.0;
    info.glContext = context.handle();
    // The output can equal the matte only if the A, R, G, B read-back and the write-back to R, G,
    // B, A cancel exactly.
    ASSERT_TRUE(effect.renderFrame(in.get(), out.get(), info));
    EXPECT_EQ(effect.seenInput, in.get());
    EXPECT_EQ(effect.seenOutput, out.get());
    ASSERT_TRUE(effect.matteFetched);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, kImageId);
    EXPECT_EQ(download<std::uint8_t>(*out), matte);
    EXPECT_EQ(source->retainCount(), 2u);
    EXPECT_EQ(ref.memory().liveBlocks(), 0u);
}

TEST(DeleteLayers, EmptiesEverySlot) {
    std::vector<Layer*> layers{new Layer(), nullptr, new Layer()};
    // Every slot ends up null, including ones that already were.
    deleteLayers(layers);
    EXPECT_EQ(layers, (std::vector<Layer*>{nullptr, nullptr, nullptr}));
}

}  // namespace
}  // namespace gltest
