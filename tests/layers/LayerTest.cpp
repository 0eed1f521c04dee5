/*
 * Checks the layer adapter against a reference host. It covers allocating bitmaps through the
 * host's memory interface, and wrapping host images of many row layouts. It also covers copying,
 * clearing, borrowing, resizing and swapping layers, and the queries on origin, render scale and
 * channel order. Each fixture owns one reference host and an adapter bound to it, and layers read
 * and write through that pair. The parameterised suites run one body over a table of layouts or
 * host settings. Tests that change process-wide state, the bitmap creation filter or the
 * new-handler, put the previous value back before their expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "LayerTestSupport.h"
#include "image/Exception.h"
#include "image/ImageView.h"

namespace layertest {
namespace {

using LayerAllocation = HostFixture;

// A 40 × 40 area at depth 8 takes 4 bytes a pixel, so a row is 40 × 4 = 160 bytes and the block is
// 160 × 40 = 6400. The pixel (13, 22) lies 2 rows and 3 pixels past the area's corner (10, 20).
TEST_F(LayerAllocation, KeepsItsAreaAndRowRule) {
    Layer layer(&host);
    layer.allocateBitmap(Rect{10, 20, 50, 60}, 8);
    ASSERT_NE(layer.image, nullptr);
    EXPECT_TRUE(layer.ownsImage);
    EXPECT_EQ(layer.bounds, (Rect{10, 20, 50, 60}));
    EXPECT_EQ(layer.pixelArea, (Rect{10, 20, 50, 60}));
    EXPECT_EQ(layerRowBytes(layer), 160);
    EXPECT_EQ(layer.memory.size(), 6400u);
    EXPECT_EQ(ref.memory().liveBytes(), 6400u);
    EXPECT_EQ(layer.image->width(), 40u);
    EXPECT_EQ(layer.image->imageInfo().imageKind, 1u);
    auto* data = static_cast<std::uint8_t*>(layer.memory.data());
    EXPECT_EQ(pixelAddress(layer, 10, 20), data);
    EXPECT_EQ(pixelAddress(layer, 13, 22), data + 2 * 160 + 3 * 4);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 32, 0u);

    OV::Image::ImageView view;
    makeImageView(view, layer);
    EXPECT_EQ(view.bounds, layer.bounds);
    EXPECT_EQ(view.pixels, data);
    EXPECT_EQ(view.rowBytes, 160);

    // Depth 32 takes 16 bytes a pixel, so 3 pixels need 48 bytes, yet a row is 64. That fits rows
    // rounded up to a multiple of 32, as 160 already is.
    layer.allocateBitmap(3, 5, 32);
    EXPECT_EQ(layerRowBytes(layer), 64);
    EXPECT_EQ(layer.bounds, (Rect{0, 0, 3, 5}));
    EXPECT_EQ(ref.memory().liveBlocks(), 1u);  // the first bitmap went back to the host
}

// An empty width, an inverted height, and an inverted width spanning the whole int32 range all
// keep the rect as given, make no image and never reach the host's allocator.
TEST_F(LayerAllocation, EmptyOrInvertedRectsAllocateNothing) {
    for (const Rect rect : {Rect{5, 5, 5, 9}, Rect{0, 4, 3, 2}, Rect{INT32_MAX, 0, INT32_MIN, 1}}) {
        Layer layer(&host);
        layer.allocateBitmap(rect, 8);
        EXPECT_EQ(layer.image, nullptr);
        EXPECT_FALSE(layer.ownsImage);
        EXPECT_EQ(layer.bounds, rect);
        EXPECT_EQ(layer.pixelArea, rect);
        EXPECT_FALSE(layerHasStorage(layer));
    }
    EXPECT_EQ(ref.memory().allocationCount(), 0u);
}

// The wide rects fail before the host is asked. The first is 2^32 - 1 pixels across. The second
// has rows of 2^27 × 16 = 2^31 bytes.
TEST_F(LayerAllocation, BadDepthsAndHugeSizesFailCleanly) {
    Layer layer(&host);
    HostImageInfo info;
    info.depth = 12;
    EXPECT_THROW(layer.createBitmap(Rect{0, 0, 4, 4}, info), OV::Exception);
    info.depth = 32;
    EXPECT_THROW(layer.createBitmap(Rect{INT32_MIN, 0, INT32_MAX, 4}, info), std::bad_alloc);
    EXPECT_THROW(layer.createBitmap(Rect{0, 0, 1 << 27, 4}, info), std::bad_alloc);
    EXPECT_EQ(layer.image, nullptr);
    EXPECT_EQ(ref.memory().allocationCount(), 0u);
    // Beyond 32 bits but representable: the host is asked for the exact size.
    ref.memory().failAllocation(1);
    EXPECT_THROW(layer.createBitmap(Rect{0, 0, 1 << 26, 8}, info), std::bad_alloc);
    EXPECT_EQ(ref.memory().allocationCount(), 1u);
    EXPECT_EQ(layer.memory.data(), nullptr);
    EXPECT_EQ(layer.memory.size(), 0u);
}

// A creation filter that refuses every image makes the bitmap step fail after the memory was
// taken. The expectations show that block handed back, with no image and no ownership left behind.
// The filter is static state, so it is restored at once.
TEST_F(LayerAllocation, RefusedBitmapGivesTheMemoryBack) {
    FxBitmap::CreationFilter previous = FxBitmap::setCreationFilter([](const FxImageInfo&) { return false; });
    Layer layer(&host);
    EXPECT_THROW(layer.allocateBitmap(Rect{0, 0, 8, 8}, 8), std::bad_alloc);
    FxBitmap::setCreationFilter(previous);
    EXPECT_EQ(layer.image, nullptr);
    EXPECT_FALSE(layer.ownsImage);
    EXPECT_EQ(ref.memory().liveBlocks(), 0u);
}

// A 16-bit model yields a 32-bit image that keeps the model's channel order and word3. Its row is
// 6 × 16 = 96 bytes, already a multiple of 32.
TEST_F(LayerAllocation, LikeA16BitImageMakesFloatWithItsCode) {
    RefHost::BitmapSpec spec;
    spec.width = 6;
    spec.height = 3;
    spec.depth = 16;
    spec.channelOrder = 4;
    spec.word3 = 77;
    const auto bitmap = patternBitmap(spec);
    Layer other(&host, bitmap.get());
    Layer layer(&host);
    layer.allocateBitmapLike(other);
    ASSERT_NE(layer.image, nullptr);
    EXPECT_EQ(layer.image->depth(), 32u);
    EXPECT_EQ(layer.image->imageInfo().channelOrder, 4u);
    EXPECT_EQ(layer.image->imageInfo().word3, 77u);
    EXPECT_EQ(layerChannelOrderCode(layer), 4u);
    EXPECT_EQ(layerRowBytes(layer), 96);
    // Without an image to model on, the description is all zero: refused.
    Layer empty(&host);
    EXPECT_THROW(layer.allocateBitmapLike(empty, Rect{0, 0, 2, 2}), OV::Exception);
}

// ---- new-handler retry ----

HostMemoryBlock* gReserve = nullptr;
RefHost::HostMemory* gMemory = nullptr;
int gHandlerCalls = 0;

// The first attempt fails, and the handler frees the reserve and clears the scripted failures. The
// block is then expected to call the handler once and try again, ending with 1000 bytes and three
// host allocations.
TEST_F(LayerAllocation, NewHandlerFreesAReserveAndTheRetrySucceeds) {
    HostMemoryBlock reserve(&host, 4096);
    gReserve = &reserve;
    gMemory = &ref.memory();
    gHandlerCalls = 0;
    ref.memory().failAllocationsFrom(1);
    std::new_handler previous = std::set_new_handler([] {
        ++gHandlerCalls;
        gReserve->release();
        gMemory->clearFailures();
    });
    HostMemoryBlock block(&host);
    block.allocate(1000);
    std::set_new_handler(previous);
    EXPECT_EQ(gHandlerCalls, 1);
    EXPECT_NE(block.data(), nullptr);
    EXPECT_EQ(block.size(), 1000u);
    EXPECT_EQ(reserve.data(), nullptr);
    EXPECT_EQ(ref.memory().allocationCount(), 3u);  // reserve, failed try, retry
}

// With no new-handler installed, a failed host allocation surfaces as bad_alloc at once and leaves
// the block empty. Allocating zero bytes afterwards releases the block, so no host memory stays
// live.
TEST_F(LayerAllocation, WithoutNewHandlerTheFailureIsBadAlloc) {
    std::new_handler previous = std::set_new_handler(nullptr);
    ref.memory().failAllocation(1);
    HostMemoryBlock block(&host);
    EXPECT_THROW(block.allocate(64), std::bad_alloc);
    std::set_new_handler(previous);
    EXPECT_EQ(block.data(), nullptr);
    block.allocate(64);  // the next attempt is not scripted to fail
    EXPECT_NE(block.data(), nullptr);
    block.allocate(0);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(ref.memory().liveBlocks(), 0u);
}

// The host is rebound after the resources interface is withdrawn, and both raw blocks and layer
// bitmaps then refuse with OV::Exception instead of bad_alloc.
TEST_F(LayerAllocation, MissingMemoryInterfaceIsAnError) {
    ref.setAvailable(FxProtocol::FxHostResourcesAPI, false);
    host.bindHost(&ref, nullptr);
    HostMemoryBlock block(&host);
    EXPECT_THROW(block.allocate(64), OV::Exception);
    Layer layer(&host);
    EXPECT_THROW(layer.allocateBitmap(Rect{0, 0, 4, 4}, 8), OV::Exception);
    EXPECT_EQ(layer.image, nullptr);
}

// ---- the operations on host images of every layout ----

struct Layout {
    // Name used as the test-instance suffix; depth is in the units pixelBytes halves, and padding
    // and misalign shape the rows of the source bitmap.
    const char* name;
    std::uint64_t depth, padding, misalign;
    bool bottomUp, respondsToRowBytes;
};

class LayerOperations : public HostFixture, public ::testing::WithParamInterface<Layout> {
protected:
    // Builds a 13 × 9 pattern bitmap in the current layout, so every pixel's bytes can be
    // predicted from its coordinates.
    FxRef<RefHost::HostBitmap> makeSource() {
        const Layout& l = GetParam();
        RefHost::BitmapSpec spec;
        spec.width = 13;
        spec.height = 9;
        spec.depth = l.depth;
        spec.padding = l.padding;
        spec.misalign = l.misalign;
        spec.bottomUp = l.bottomUp;
        spec.respondsToRowBytes = l.respondsToRowBytes;
        return patternBitmap(spec);
    }
    // Bytes a pixel for the layout's depth: 8 gives 4, 16 gives 8, 32 gives 16.
    std::uint64_t pixelBytes() const { return GetParam().depth / 2; }
    // A bitmap of the source's own depth and order (a "like" bitmap of a
    // 16-bit image would be float).
    static void allocateSame(Layer& layer, const Layer& src, const Rect& rect) {
        layer.createBitmap(rect, src.image->imageInfo());
    }

    // ASSERT_EQ inside a void helper returns from the helper at the first wrong pixel, so one bad
    // layout reports one coordinate instead of every pixel.
    void expectPattern(const Layer& layer, const Rect& r) {
        for (std::int32_t y = r.y0; y < r.y1; ++y)
            for (std::int32_t x = r.x0; x < r.x1; ++x)
                ASSERT_EQ(pixelAt(layer, x, y), patternPixel(x, y, pixelBytes())) << x << "," << y;
    }
};

// When the bitmap answers for its row bytes, padding included, the layer must use that value;
// otherwise it falls back to packed rows, 13 × 4 = 52 bytes at depth 8.
TEST_P(LayerOperations, WrapAddressesEveryPixel) {
    const auto bitmap = makeSource();
    ASSERT_TRUE(bitmap);
    Layer src(&host, bitmap.get());
    EXPECT_EQ(src.bounds, (Rect{0, 0, 13, 9}));
    EXPECT_EQ(src.pixelArea, src.bounds);
    EXPECT_TRUE(layerHasStorage(src));
    const std::int64_t packed = std::int64_t(13 * pixelBytes());
    EXPECT_EQ(layerRowBytes(src), GetParam().respondsToRowBytes ? bitmap->rowBytes() : packed);
    expectPattern(src, src.bounds);
}

// The destination {-3, 2, 8, 12} meets the source {0, 0, 13, 9} in {0, 2, 8, 9}. Filling it with
// 0xEE first shows that pixels left of x 0 and below y 9 stay untouched.
TEST_P(LayerOperations, CopyIntoAnAllocatedLayerAtItsOwnCoordinates) {
    const auto bitmap = makeSource();
    Layer src(&host, bitmap.get());
    Layer dst(&host);
    allocateSame(dst, src, Rect{-3, 2, 8, 12});
    std::memset(dst.memory.data(), 0xEE, dst.memory.size());
    copyLayerOverlap(dst, src);
    expectPattern(dst, Rect{0, 2, 8, 9});
    EXPECT_EQ(pixelAt(dst, -1, 5), std::vector<std::uint8_t>(pixelBytes(), 0xEE));  // outside the overlap
    EXPECT_EQ(pixelAt(dst, 3, 10), std::vector<std::uint8_t>(pixelBytes(), 0xEE));
}

// Borrowing {2, 1, 30, 5} clips to the source, giving {2, 1, 13, 5}. The view points at the
// source's image without owning it and keeps its own pixel area and GL context. Copying the view
// into a zeroed layer writes only those bounds, so (1, 1) stays zero.
TEST_P(LayerOperations, BorrowedViewSharesThePixels) {
    const auto bitmap = makeSource();
    Layer src(&host, bitmap.get());
    Layer view(&host);
    view.glContext = &view;  // left as it was
    borrowLayerArea(view, src, Rect{2, 1, 30, 5});
    EXPECT_EQ(view.image, src.image);
    EXPECT_FALSE(view.ownsImage);
    EXPECT_EQ(view.bounds, (Rect{2, 1, 13, 5}));
    EXPECT_EQ(view.pixelArea, src.pixelArea);
    EXPECT_EQ(view.glContext, &view);
    EXPECT_EQ(pixelAddress(view, 4, 3), pixelAddress(src, 4, 3));
    Layer whole(&host);
    allocateSame(whole, src, src.bounds);
    std::memset(whole.memory.data(), 0, whole.memory.size());
    copyLayerOverlap(whole, view);
    expectPattern(whole, view.bounds);
    EXPECT_EQ(pixelAt(whole, 1, 1), std::vector<std::uint8_t>(pixelBytes(), 0));
}

// The overlap of {1, 3, 20, 15} with the source is {1, 3, 13, 9}, and every row in it must equal
// the source's row 3, its topmost overlapping row.
TEST_P(LayerOperations, ReplicateTheTopOverlappingRow) {
    const auto bitmap = makeSource();
    Layer src(&host, bitmap.get());
    Layer dst(&host);
    allocateSame(dst, src, Rect{1, 3, 20, 15});
    replicateLayerRow(dst, src);
    for (std::int32_t y = 3; y < 9; ++y)
        for (std::int32_t x = 1; x < 13; ++x) ASSERT_EQ(pixelAt(dst, x, y), patternPixel(x, 3, pixelBytes()));
}

// For bottom-up layouts row 8 sits below row 0 in memory, so the span starts at the lower row and
// ends after the higher row's packed bytes. Comparing every byte shows that padding and pixels
// outside the clipped rect {4, 4, 13, 6} keep their values.
TEST_P(LayerOperations, ClearTouchesOnlyTheOverlap) {
    const auto bitmap = makeSource();
    Layer src(&host, bitmap.get());
    // Every byte of the storage, padding included, before and after.
    std::uint8_t* lo = std::min(bitmap->row(0), bitmap->row(8));
    const std::size_t extent = std::size_t(std::max(bitmap->row(0), bitmap->row(8)) - lo) + bitmap->packedRowBytes();
    std::vector<std::uint8_t> expected(lo, lo + extent);
    for (std::int32_t y = 4; y < 6; ++y)
        std::memset(expected.data() + (bitmap->row(y) - lo) + 4 * pixelBytes(), 0, 9 * pixelBytes());
    clearLayerArea(src, Rect{4, 4, 100, 6});
    EXPECT_EQ(std::vector<std::uint8_t>(lo, lo + extent), expected);
    clearLayerArea(src, Rect{20, 0, 30, 9});  // no overlap: nothing
    EXPECT_EQ(std::vector<std::uint8_t>(lo, lo + extent), expected);
}

// Resizing to the same bounds keeps the image. Growing to {-2, -2, 20, 15} makes a 22-wide image
// and frees the old one, so one block is live, and the source pixels stay at their coordinates.
// Shrinking keeps the pixels that remain.
TEST_P(LayerOperations, ResizeKeepsPixelsWhereTheyWere) {
    const auto bitmap = makeSource();
    Layer src(&host, bitmap.get());
    host.imageInfo = bitmap->imageInfo();
    Layer layer(&host);
    allocateSame(layer, src, src.bounds);
    copyLayerOverlap(layer, src);
    FxImage* old = layer.image;
    layer.resizeLayer(layer.bounds);
    EXPECT_EQ(layer.image, old);  // same bounds: nothing happens
    layer.resizeLayer(Rect{-2, -2, 20, 15});
    EXPECT_NE(layer.image, old);
    EXPECT_EQ(layer.bounds, (Rect{-2, -2, 20, 15}));
    EXPECT_EQ(layer.image->width(), 22u);
    EXPECT_EQ(ref.memory().liveBlocks(), 1u);
    expectPattern(layer, Rect{0, 0, 13, 9});
    layer.resizeLayer(Rect{3, 3, 5, 4});
    expectPattern(layer, Rect{3, 3, 5, 4});
}

TEST_P(LayerOperations, SwapExchangesEverythingButHostAndOriginCache) {
    const auto bitmap = makeSource();
    Host other(&ref, nullptr);  // outlives both: the memory block moves with its host
    Layer a(&host, bitmap.get());
    a.originCache = 1;
    Layer b(&other);
    b.allocateBitmap(Rect{5, 6, 7, 8}, 8);
    FxImage* bImage = b.image;
    void* bData = b.memory.data();
    swapLayers(a, b);
    EXPECT_EQ(a.host, &host);
    EXPECT_EQ(a.originCache, 1);
    // The fresh layer's origin cache, -1, stays with it, as the host pointer stays with a.
    EXPECT_EQ(b.originCache, -1);
    EXPECT_EQ(a.image, bImage);
    EXPECT_TRUE(a.ownsImage);
    EXPECT_EQ(a.memory.data(), bData);
    EXPECT_EQ(a.bounds, (Rect{5, 6, 7, 8}));
    EXPECT_EQ(b.image, bitmap.get());
    EXPECT_FALSE(b.ownsImage);
    EXPECT_EQ(pixelAt(b, 2, 2), patternPixel(2, 2, pixelBytes()));
}

// Depths 8, 16 and 32 are crossed with row padding, misaligned row starts, bottom-up order and a
// bitmap that does not answer for its row bytes.
INSTANTIATE_TEST_SUITE_P(Layouts, LayerOperations,
                         ::testing::Values(Layout{"packed8", 8, 0, 0, false, true},
                                           Layout{"padded8", 8, 12, 0, false, true},
                                           Layout{"unaligned8", 8, 4, 4, false, true},
                                           Layout{"bottomUp8", 8, 0, 0, true, true},
                                           Layout{"bottomUpUnaligned8", 8, 20, 8, true, true},
                                           Layout{"noRowBytes8", 8, 0, 0, false, false},
                                           Layout{"padded16", 16, 6, 2, false, true},
                                           Layout{"bottomUp32", 32, 16, 12, true, true},
                                           Layout{"unaligned32", 32, 4, 4, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- mismatched and missing pixels ----

using LayerFaults = HostFixture;

// A 4-byte-pixel source against a 16-byte-pixel destination is refused before any byte is written,
// which the intact 0x5A fill shows. Moving the destination to {10, 10, 12, 12} leaves no overlap,
// so the mismatch no longer matters.
TEST_F(LayerFaults, SampleSizesMustAgree) {
    RefHost::BitmapSpec spec;
    spec.width = 4;
    spec.height = 4;
    spec.depth = 8;
    const auto small = patternBitmap(spec);
    Layer src(&host, small.get());
    Layer dst(&host);
    dst.allocateBitmap(Rect{0, 0, 8, 8}, 32);  // 16 bytes a pixel against 4
    std::memset(dst.memory.data(), 0x5A, dst.memory.size());
    EXPECT_THROW(copyLayerOverlap(dst, src), std::invalid_argument);
    EXPECT_THROW(replicateLayerRow(dst, src), std::invalid_argument);
    EXPECT_EQ(pixelAt(dst, 0, 0), std::vector<std::uint8_t>(16, 0x5A));
    // Disjoint layers need no agreement: nothing to copy.
    dst.allocateBitmap(Rect{10, 10, 12, 12}, 32);
    EXPECT_NO_THROW(copyLayerOverlap(dst, src));
}

class TestTexture final : public FxTexture {
public:
    explicit TestTexture(const FxImageInfo& info) : FxTexture(info) {}
    // Fixed, distinct coordinates let the test see whether the adapter swaps top and bottom.
    void getTextureCoords(double* left, double* right, double* bottom, double* top) const override {
        if (left) *left = 1;
        if (right) *right = 2;
        if (bottom) *bottom = 3;
        if (top) *top = 4;
    }
    void bind() override {}
    void enable() override {}
    void disable() override {}
    std::uint32_t textureId() const override { return 9; }
    std::uint32_t target() const override { return 0x84F5; }
};

// A texture layer counts as having storage but gives no pixel address, so copying from it and
// clearing it throw. With a top-left origin the texture's bottom 3 and top 4 pass through as t =
// 4, b = 3. With a bottom-left origin they swap to t = 3, b = 4. A bitmap layer answers false and
// zeroes the context and all four values.
TEST_F(LayerFaults, TexturesHaveNoPixelsInMemory) {
    FxImageInfo info;
    info.width = 4;
    info.height = 4;
    info.depth = 8;
    info.imageKind = 2;
    auto texture = FxRef<TestTexture>::adopt(new TestTexture(info));
    int context = 0;
    Layer tex(&host, texture.get(), &context);
    EXPECT_EQ(pixelAddress(tex, 0, 0), nullptr);
    EXPECT_TRUE(layerHasStorage(tex));
    Layer dst(&host);
    dst.allocateBitmap(Rect{0, 0, 4, 4}, 8);
    EXPECT_THROW(copyLayerOverlap(dst, tex), std::invalid_argument);
    EXPECT_THROW(clearLayerArea(tex, tex.bounds), std::invalid_argument);

    void* ctx = nullptr;
    double l, r, t, b;
    texture->setOrigin(kFxImageOriginTopLeft);
    ASSERT_TRUE(layerTextureInfo(tex, ctx, l, r, t, b));
    EXPECT_EQ(ctx, &context);
    EXPECT_EQ((std::vector<double>{l, r, t, b}), (std::vector<double>{1, 2, 4, 3}));
    texture->setOrigin(kFxImageOriginBottomLeft);
    ASSERT_TRUE(layerTextureInfo(tex, ctx, l, r, t, b));
    EXPECT_EQ((std::vector<double>{l, r, t, b}), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_FALSE(layerTextureInfo(dst, ctx, l, r, t, b));
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ((std::vector<double>{l, r, t, b}), (std::vector<double>{0, 0, 0, 0}));
}

// A layer made with no host or image gives neutral answers: no address, no storage, zero row
// bytes, not premultiplied, white of 1. Resizing it throws, and copying from it does nothing.
TEST_F(LayerFaults, EmptyLayerAnswersSafely) {
    Layer empty;
    EXPECT_EQ(pixelAddress(empty, 0, 0), nullptr);
    EXPECT_FALSE(layerHasStorage(empty));
    EXPECT_EQ(layerRowBytes(empty), 0);
    EXPECT_FALSE(layerIsPremultiplied(empty));
    EXPECT_EQ(layerWhiteValue(empty), 1);
    EXPECT_THROW(empty.resizeLayer(Rect{0, 0, 2, 2}), OV::Exception);
    Layer dst(&host);
    EXPECT_NO_THROW(copyLayerOverlap(dst, empty));
}

// ---- queries ----

using LayerQueries = HostFixture;

// White is 255 at depth 8 and 1 at depth 32. Setting originCache to 0 makes the top-left 8-bit
// layer report a zero origin, so a set cache takes precedence over the image's own origin.
TEST_F(LayerQueries, ImageAnswers) {
    RefHost::BitmapSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.depth = 8;
    spec.premultiplied = false;
    spec.origin = kFxImageOriginTopLeft;
    const auto b8 = patternBitmap(spec);
    spec.depth = 32;
    spec.premultiplied = true;
    spec.origin = kFxImageOriginBottomLeft;
    const auto b32 = patternBitmap(spec);
    Layer l8(&host, b8.get()), l32(&host, b32.get());
    EXPECT_EQ(layerWhiteValue(l8), 255);
    EXPECT_EQ(layerWhiteValue(l32), 1);
    EXPECT_FALSE(layerIsPremultiplied(l8));
    EXPECT_TRUE(layerIsPremultiplied(l32));
    EXPECT_EQ(layerOrigin(l8), 1);
    EXPECT_FALSE(layerOriginIsZero(l8));
    EXPECT_TRUE(layerOriginIsZero(l32));
    l8.originCache = 0;
    EXPECT_TRUE(layerOriginIsZero(l8));
}

// The two-value form reads both scales, and the single-value form gives the x scale. A y scale
// that is NaN, negative, infinite or 1e300, beyond float range, is refused with invalid_argument.
TEST_F(LayerQueries, RenderScale) {
    host.renderInfo.scaleX = 0.5;
    host.renderInfo.scaleY = 0.25;
    float x = 0, y = 0;
    renderScale(host, x, y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.25f);
    Layer layer(&host);
    renderScale(layer, x, y);
    EXPECT_EQ(renderScale(host), 0.5f);
    for (double bad : {std::nan(""), -1.0, std::numeric_limits<double>::infinity(), 1e300}) {
        host.renderInfo.scaleY = bad;
        EXPECT_THROW(renderScale(host, x, y), std::invalid_argument) << bad;
    }
}

// ---- channel order ----

struct OrderCase {
    const char* name;
    bool capabilities;
    bool floatAsArgb;         // the capabilities' answer
    const char* bundle;       // identifier of the host application, or null
    // word is the channel-order word the image reports; expected is the code the host rule should
    // return for it.
    std::uint64_t depth, kind, word;
    bool owns;
    std::uint64_t expected;
};

class ChannelOrder : public HostFixture, public ::testing::WithParamInterface<OrderCase> {};

// The capabilities object, when present, claims the motion host and gives the float answer under
// test. The bundle identifier is set or removed, so each row isolates one source the rule
// consults.
TEST_P(ChannelOrder, HostRule) {
    const OrderCase& c = GetParam();
    RefHost::CapabilityAnswers answers;
    answers.hostIsMotion = true;
    answers.formatsFloatRGBABitmapsAsARGB = c.floatAsArgb;
    ref.capabilities().setAnswers(answers);
    ref.setCapabilitiesPresent(c.capabilities);
    if (c.bundle) ref.setApplicationBundle(std::string(c.bundle));
    else ref.removeApplicationBundle();
    HostApp app(&ref);
    HostImageInfo info;
    info.depth = c.depth;
    info.imageKind = c.kind;
    info.channelOrder = c.word;
    EXPECT_EQ(hostChannelOrderCode(&app, info, c.owns), c.expected);
}

// Read together, the rows show these cases. An 8-bit word 0 becomes 2 for either listed bundle or
// when capabilities exist, and stays 0 otherwise. A float word 2 becomes 0 when capabilities say
// yes or for the two lowercase bundles, and stays 2 otherwise. Textures and owned images give 0. A
// 16-bit image and any other word keep their own value.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelOrder,
    ::testing::Values(OrderCase{"u8UnidentifiedHost", false, false, "org.example.editor", 8, 1, 0, false, 0},
                      OrderCase{"u8Motion", false, false, "com.apple.motion", 8, 1, 0, false, 2},
                      OrderCase{"u8FinalCutPro", false, false, "com.apple.FinalCutPro", 8, 1, 0, false, 2},
                      OrderCase{"u8MotionCapabilities", true, false, nullptr, 8, 1, 0, false, 2},
                      OrderCase{"f32CapabilitiesNo", true, false, nullptr, 32, 1, 2, false, 2},
                      OrderCase{"f32CapabilitiesYes", true, true, nullptr, 32, 1, 2, false, 0},
                      OrderCase{"f32FinalCutPro", false, false, "com.apple.finalcutpro", 32, 1, 2, false, 0},
                      OrderCase{"f32FinalCutExpress", false, false, "com.apple.finalcutexpress", 32, 1, 2, false, 0},
                      OrderCase{"f32Motion", false, false, "com.apple.motion", 32, 1, 2, false, 2},
                      OrderCase{"f32Unidentified", false, false, "org.example.editor", 32, 1, 2, false, 2},
                      OrderCase{"textureMotion", false, false, "com.apple.motion", 8, 2, 2, false, 0},
                      OrderCase{"textureOwned", true, false, nullptr, 32, 2, 2, true, 0},
                      OrderCase{"ownedKeepsItsWord", false, false, "com.apple.motion", 8, 1, 0, true, 0},
                      OrderCase{"u16KeepsItsWord", false, false, "com.apple.motion", 16, 1, 5, false, 5},
                      OrderCase{"u8OtherWord", false, false, "com.apple.motion", 8, 1, 3, false, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a host whose bundle is in the rule's list, an 8-bit word 0 maps to code 2, whose
// permutation is {1, 2, 3, 0}. Codes 1 and 3 have no permutation, and the untouched output still
// sums to 4 × 7 = 28.
TEST_F(LayerQueries, PermutationFollowsTheLayersCode) {
    ref.setApplicationBundle(std::string("com.apple.motion"));
    Host motion(&ref, nullptr);
    RefHost::BitmapSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.depth = 8;
    spec.channelOrder = 0;
    auto bitmap = patternBitmap(spec);
    Layer layer(&motion, bitmap.get());
    std::array<int, 4> order{};
    ASSERT_TRUE(layerChannelPermutation(layer, order));
    EXPECT_EQ(order, (std::array<int, 4>{1, 2, 3, 0}));
    // A bitmap the layer made reports its stored code; the host rule is not applied again.
    motion.imageInfo = bitmap->imageInfo();
    Layer made(&motion);
    made.allocateBitmap(Rect{0, 0, 2, 2}, 8);
    EXPECT_EQ(made.image->imageInfo().channelOrder, 2u);
    EXPECT_EQ(layerChannelOrderCode(made), 2u);
    for (std::uint64_t code : {1u, 3u}) {
        spec.channelOrder = code;
        spec.depth = 16;
        auto odd = patternBitmap(spec);
        Layer oddLayer(&motion, odd.get());
        int raw[4] = {7, 7, 7, 7};
        EXPECT_FALSE(layerChannelPermutation(oddLayer, raw)) << code;
        EXPECT_EQ(raw[0] + raw[1] + raw[2] + raw[3], 28);
    }
}

}  // namespace
}  // namespace layertest
