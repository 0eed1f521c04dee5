/*
 * Checks that readBackTextures, given a TextureTransfer and the caller's input and output image
 * pointers, swaps any texture in those slots for a host bitmap copy, and that the copies' depth,
 * row bytes, channel order and pixels come out as expected. It also checks that leaving the
 * transfer's scope draws the output copy back into its texture. Each test follows the same path:
 * make fixture textures, construct the transfer, call readBackTextures, read or write the copies
 * through pixelAddress, close the scope, then download the texture. Other tests cover slots left
 * alone: bitmaps, a missing output, refused memory and no current GL context. The last test covers
 * transferRowLength's conversion of row bytes to a GL row length.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <tuple>

#include "GLTestSupport.h"
#include "OVCommon/OVBase/LayerFormat.h"
#include "OVCommon/OVBase/TextureTransfer.h"
#include "host/HostBitmap.h"
#include "image/Exception.h"

namespace gltest {
namespace {

using TextureReadBack = GLFixture;

// A 5 by 3 texture of 8-bit channels: the input is marked non-premultiplied with top-left origin
// so the copies can be seen to keep each image's own settings.
TEST_F(TextureReadBack, EightBitCopiesHoldAlphaRedGreenBlueBytes) {
    const std::uint64_t w = 5, h = 3;
    const std::vector<std::uint8_t> pixels = bytePixels(w, h);
    FxRef<HostTexture> in = texture(w, h, 8, pixels.data());
    in->setPremultiplied(false);
    in->setOrigin(kFxImageOriginTopLeft);
    FxRef<HostTexture> out = outputTexture(w, h, 8);

    TextureTransfer transfer(host);
    FxImage* input = in.get();
    FxImage* output = out.get();
    // The call writes the copies' images back into input and output, which is why the next asserts
    // compare the caller's pointers with the transfer's slots.
    readBackTextures(transfer, input, output);

    ASSERT_TRUE(transfer.active);
    ASSERT_EQ(input, transfer.inputCopy.image);
    ASSERT_EQ(output, transfer.outputCopy.image);
    for (const Layer* copy : {&transfer.inputCopy, &transfer.outputCopy}) {
        ASSERT_NE(copy->image, nullptr);
        EXPECT_EQ(copy->image->imageType(), kFxImageTypeBitmap);
        EXPECT_EQ(copy->image->depth(), 8u);
        EXPECT_EQ(copy->bounds, (Rect{0, 0, 5, 3}));
        EXPECT_EQ(copy->image->imageInfo().channelOrder, 2u);
        // 5 pixels of 4 bytes take 20 bytes, and the copy's rows are padded to 32.
        EXPECT_EQ(layerRowBytes(*copy), 32);
    }
    // Each copy keeps what the host said of its own image.
    EXPECT_FALSE(input->isPremultiplied());
    EXPECT_EQ(input->origin(), kFxImageOriginTopLeft);
    // The output texture's premultiplied state was not changed here, and its copy reports it
    // premultiplied.
    EXPECT_TRUE(output->isPremultiplied());

    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x) {
            // The source bytes are in channel order 0, 1, 2, 3, and the copy puts channel 3 first
            // and moves the others up one byte, as in pixel (0,0): source bytes s0 s1 s2 s3 read
            // back as s3 s0 s1 s2.
            const std::vector<std::uint8_t> expected{byteSample(x, y, 3), byteSample(x, y, 0), byteSample(x, y, 1),
                                                     byteSample(x, y, 2)};
            EXPECT_EQ(pixelOf<std::uint8_t>(transfer.inputCopy, x, y), expected) << x << "," << y;
        }

    // Wrapped as the render road wraps it, the copy reads as alpha first
    // even on a host that labels its own 8-bit images red first.
    Layer wrapped(&host, input, nullptr);
    EXPECT_EQ(layerChannelOrderCode(wrapped), kChannelOrderARGB);
    std::array<int, 4> order{};
    ASSERT_TRUE(layerChannelPermutation(wrapped, order));
    // With channel i read at byte order[i], red, green and blue are at bytes 1 to 3 and alpha at
    // byte 0, which matches the bytes checked above.
    EXPECT_EQ(order, (std::array<int, 4>{1, 2, 3, 0}));
}

// Float copies are compared with exact equality, so any conversion that changed a value would fail
// here.
TEST_F(TextureReadBack, FloatCopiesKeepEveryValue) {
    const std::uint64_t w = 6, h = 4;
    const std::vector<float> pixels = floatPixels(w, h, floatSample);
    FxRef<HostTexture> in = texture(w, h, 32, pixels.data());
    FxRef<HostTexture> out = outputTexture(w, h, 32);

    TextureTransfer transfer(host);
    FxImage* input = in.get();
    FxImage* output = out.get();
    readBackTextures(transfer, input, output);

    ASSERT_EQ(input, transfer.inputCopy.image);
    EXPECT_EQ(input->depth(), 32u);
    EXPECT_EQ(input->imageInfo().channelOrder, 0u);
    // 6 pixels of four 4-byte floats are exactly 96 bytes, so these rows need no padding.
    EXPECT_EQ(layerRowBytes(transfer.inputCopy), 96);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 6; ++x) {
            const std::vector<float> expected{floatSample(x, y, 0), floatSample(x, y, 1), floatSample(x, y, 2),
                                              floatSample(x, y, 3)};
            EXPECT_EQ(pixelOf<float>(transfer.inputCopy, x, y), expected) << x << "," << y;
        }
    Layer wrapped(&host, input, nullptr);
    // Unlike 8-bit copies, float copies keep the source order and read as RGBA.
    EXPECT_EQ(layerChannelOrderCode(wrapped), kChannelOrderRGBA);
}

// A 16-bit texture is read into a 32-bit float bitmap. The exact checks in both directions need
// halfSample to give values the 16-bit texture stores without loss.
TEST_F(TextureReadBack, SixteenBitTexturesGoThroughFloatBitmaps) {
    const std::uint64_t w = 3, h = 2;
    const std::vector<float> pixels = floatPixels(w, h, halfSample);
    FxRef<HostTexture> in = texture(w, h, 16, pixels.data());
    FxRef<HostTexture> out = outputTexture(w, h, 16);
    {
        TextureTransfer transfer(host);
        FxImage* input = in.get();
        FxImage* output = out.get();
        readBackTextures(transfer, input, output);
        ASSERT_EQ(output, transfer.outputCopy.image);
        EXPECT_EQ(output->depth(), 32u);
        EXPECT_EQ(input->depth(), 32u);
        EXPECT_EQ(output->imageInfo().channelOrder, 0u);
        // 3 float pixels take 48 bytes, padded to 64.
        EXPECT_EQ(layerRowBytes(transfer.outputCopy), 64);
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < 3; ++x) {
                const std::vector<float> expected{halfSample(x, y, 0), halfSample(x, y, 1), halfSample(x, y, 2),
                                                  halfSample(x, y, 3)};
                EXPECT_EQ(pixelOf<float>(transfer.inputCopy, x, y), expected);
                // The render: the input, negated.
                auto* dst = static_cast<float*>(pixelAddress(transfer.outputCopy, x, y));
                // Writing through the output copy stands in for a render, and each channel is
                // negated so the drawn-back texture can be told from the input.
                for (int c = 0; c < 4; ++c) dst[c] = -expected[std::size_t(c)];
            }
    }
    const std::vector<float> drawn = download<float>(*out);
    // Each value in the texture equals the negated source value at the same index, so the draw
    // kept both layout and order.
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], -pixels[i]) << i;
}

// Output bitmaps drawn back, and read again: (depth, flipped coordinates).
class TextureRoundTrip : public GLFixture, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// Runs once for each depth of 8 or 32 and each orientation of the texture's coordinates. The same
// pixels go from a bitmap into a texture and back into a bitmap.
TEST_P(TextureRoundTrip, BitmapToTextureToBitmapIsExact) {
    const auto [depth, flipped] = GetParam();
    const std::uint64_t w = 7, h = 5;
    // Four channels take 4 bytes at depth 8 and 16 bytes at depth 32.
    const std::size_t pixelBytes = depth == 8 ? 4 : 16;
    FxRef<HostTexture> first = outputTexture(w, h, std::uint64_t(depth), flipped);

    // A texture output without input: only the output gets a bitmap.
    std::vector<std::uint8_t> written;
    {
        TextureTransfer transfer(host);
        FxImage* input = nullptr;
        FxImage* output = first.get();
        readBackTextures(transfer, input, output);
        EXPECT_EQ(input, nullptr);
        EXPECT_EQ(transfer.inputCopy.image, nullptr);
        ASSERT_EQ(output, transfer.outputCopy.image);
        EXPECT_EQ(output->depth(), std::uint64_t(depth));
        for (std::int32_t y = 0; y < std::int32_t(h); ++y) {
            // Rows are addressed one at a time through pixelAddress because the bitmap rows can be
            // padded. written collects only the w * pixelBytes bytes of real pixels per row.
            auto* row = static_cast<std::uint8_t*>(pixelAddress(transfer.outputCopy, 0, y));
            if (depth == 8) {
                for (std::uint64_t x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c) row[x * 4 + std::uint64_t(c)] = byteSample(x, std::uint64_t(y), c);
            } else {
                auto* f = reinterpret_cast<float*>(row);
                for (std::uint64_t x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c) f[x * 4 + std::uint64_t(c)] = floatSample(x, std::uint64_t(y), c);
            }
            written.insert(written.end(), row, row + w * pixelBytes);
        }
        // Only the output copy allocated host memory, and it is released when the transfer goes
        // out of scope.
        EXPECT_EQ(ref.memory().liveBlocks(), 1u);
    }
    EXPECT_EQ(ref.memory().liveBlocks(), 0u);

    // The texture holds the bitmap's pixels, row for row, whichever way its
    // coordinates run: the draw starts at the lower of top and bottom.
    if (depth == 8) {
        const std::vector<std::uint8_t> drawn = download<std::uint8_t>(*first);
        for (std::uint64_t i = 0; i < w * h; ++i) {
            const std::uint8_t* argb = &written[i * 4];
            // The texture downloads in RGBA order while the bitmap held ARGB, so texture byte 0 is
            // bitmap byte 1 and texture byte 3 is bitmap byte 0.
            EXPECT_EQ(drawn[i * 4 + 0], argb[1]) << i;
            EXPECT_EQ(drawn[i * 4 + 1], argb[2]) << i;
            EXPECT_EQ(drawn[i * 4 + 2], argb[3]) << i;
            EXPECT_EQ(drawn[i * 4 + 3], argb[0]) << i;
        }
    } else {
        const std::vector<float> drawn = download<float>(*first);
        // Float data keeps its channel order, so one byte compare covers the whole unpadded image.
        ASSERT_EQ(std::memcmp(drawn.data(), written.data(), written.size()), 0);
    }

    // And back: that texture as the input of the next render.
    FxRef<HostTexture> second = outputTexture(w, h, std::uint64_t(depth), flipped);
    TextureTransfer transfer(host);
    FxImage* input = first.get();
    FxImage* output = second.get();
    readBackTextures(transfer, input, output);
    ASSERT_EQ(input, transfer.inputCopy.image);
    for (std::int32_t y = 0; y < std::int32_t(h); ++y) {
        const auto* row = static_cast<const std::uint8_t*>(pixelAddress(transfer.inputCopy, 0, y));
        // Each input row must match the bytes written for the same row, so reading back undoes any
        // flip the draw made.
        EXPECT_EQ(std::memcmp(row, &written[std::size_t(y) * w * pixelBytes], w * pixelBytes), 0) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(DepthAndOrientation, TextureRoundTrip,
                         ::testing::Combine(::testing::Values(8, 32), ::testing::Bool()),
                         [](const auto& info) {
                             // Produces test names such as U8TopAtZero and F32BottomAtZero.
                             return std::string(std::get<0>(info.param) == 8 ? "U8" : "F32") +
                                    (std::get<1>(info.param) ? "TopAtZero" : "BottomAtZero");
                         });

using TextureTransferCases = GLFixture;

// None of these cases may activate the transfer, touch either slot or change the texture.
TEST_F(TextureTransferCases, BitmapImagesAreLeftAlone) {
    RefHost::BitmapSpec bitmapSpec;
    bitmapSpec.width = 4;
    bitmapSpec.height = 4;
    FxRef<RefHost::HostBitmap> bitmap = RefHost::HostBitmap::make(bitmapSpec);
    FxRef<HostTexture> tex = outputTexture(4, 4, 8);
    const std::vector<std::uint8_t> before = download<std::uint8_t>(*tex);

    // Bitmap output (with either input), and texture output with a bitmap input.
    const std::array<std::pair<FxImage*, FxImage*>, 4> cases{{{bitmap.get(), bitmap.get()},
                                                              {tex.get(), bitmap.get()},
                                                              {nullptr, bitmap.get()},
                                                              {bitmap.get(), tex.get()}}};
    for (const auto& [in, out] : cases) {
        {
            TextureTransfer transfer(host);
            FxImage* input = in;
            FxImage* output = out;
            readBackTextures(transfer, input, output);
            EXPECT_EQ(input, in);
            EXPECT_EQ(output, out);
            EXPECT_FALSE(transfer.active);
            EXPECT_EQ(transfer.inputCopy.image, nullptr);
            EXPECT_EQ(transfer.outputCopy.image, nullptr);
        }
        // The texture's bytes are compared after each case's transfer has been destroyed, so a
        // draw made at destruction would also be caught.
        EXPECT_EQ(download<std::uint8_t>(*tex), before);
    }
    // No output at all: nothing either.
    TextureTransfer transfer(host);
    FxImage* input = tex.get();
    FxImage* output = nullptr;
    readBackTextures(transfer, input, output);
    EXPECT_FALSE(transfer.active);
    EXPECT_EQ(input, tex.get());
    // With no output, not even the input texture is read back: nothing is allocated.
    EXPECT_EQ(ref.memory().allocationCount(), 0u);
}

TEST_F(TextureTransferCases, ARenderThatThrowsDrawsBackAClearedOutput) {
    FxRef<HostTexture> out = outputTexture(4, 3, 8);
    // The texture starts at 0x5A in every byte, and the copy is filled with 0xC3, so the final
    // all-zero texture is neither the old content nor the render's bytes.
    const std::vector<std::uint8_t> background(4 * 3 * 4, 0x5A);
    out->upload(background.data());
    try {
        TextureTransfer transfer(host);
        FxImage* input = nullptr;
        FxImage* output = out.get();
        readBackTextures(transfer, input, output);
        // Memory from the host is not cleared: make that visible.
        std::memset(pixelAddress(transfer.outputCopy, 0, 0), 0xC3, std::size_t(layerRowBytes(transfer.outputCopy)) * 3);
        throw std::runtime_error("render failed");
    } catch (const std::runtime_error&) {
    }
    // Unwinding through the transfer's destructor drew zeros into the texture and freed the copy's
    // memory.
    EXPECT_EQ(download<std::uint8_t>(*out), std::vector<std::uint8_t>(4 * 3 * 4, 0));
    EXPECT_EQ(ref.memory().liveBlocks(), 0u);
}

TEST_F(TextureTransferCases, RefusedMemoryLeavesTheSlotsAndTheTexture) {
    const std::vector<std::uint8_t> pixels = bytePixels(4, 4);
    FxRef<HostTexture> in = texture(4, 4, 8, pixels.data());
    FxRef<HostTexture> out = outputTexture(4, 4, 8);
    // Allocation 1 is the input copy, so with allocation 2 refused the call fails partway, after
    // memory for the input has been taken.
    ref.memory().failAllocation(2);  // the output copy's memory
    {
        TextureTransfer transfer(host);
        FxImage* input = in.get();
        FxImage* output = out.get();
        EXPECT_THROW(readBackTextures(transfer, input, output), std::bad_alloc);
        EXPECT_EQ(input, in.get());
        EXPECT_EQ(output, out.get());
        // After the failure both pointers are still the caller's textures and the transfer is not
        // active, so its destruction must not draw back.
        EXPECT_FALSE(transfer.active);
    }
    EXPECT_EQ(download<std::uint8_t>(*out), std::vector<std::uint8_t>(4 * 4 * 4, 0));
}

TEST_F(TextureTransferCases, TexturesWithoutAContextFailClearly) {
    FxRef<HostTexture> in = texture(3, 3, 8, nullptr);
    FxRef<HostTexture> out = outputTexture(3, 3, 8);
    GLContext::releaseCurrent();
    {
        TextureTransfer transfer(host);
        FxImage* input = in.get();
        FxImage* output = out.get();
        EXPECT_THROW(readBackTextures(transfer, input, output), OV::Exception);
        EXPECT_EQ(input, in.get());
        EXPECT_EQ(output, out.get());
        EXPECT_FALSE(transfer.active);
    }
    EXPECT_EQ(ref.memory().allocationCount(), 0u);
    context.makeCurrent();
}

// The result is rowBytes divided by 4 * bytesPerChannel, as in 1600 / (4 * 4) = 100.
TEST(TransferRowLength, WholePixelsThatFitGL) {
    struct Case {
        std::int64_t rowBytes;
        std::uint64_t bytesPerChannel;
        std::int32_t pixels;
    };
    for (const Case c : {Case{32, 1, 8}, Case{64, 4, 4}, Case{0, 4, 0}, Case{1600, 4, 100},
                         Case{std::int64_t(std::numeric_limits<std::int32_t>::max()) * 4, 1,
                              std::numeric_limits<std::int32_t>::max()}})
        EXPECT_EQ(transferRowLength(c.rowBytes, c.bytesPerChannel), c.pixels) << c.rowBytes;
    EXPECT_THROW(transferRowLength(std::int64_t(std::numeric_limits<std::int32_t>::max()) * 4 + 4, 1), std::bad_alloc);
    EXPECT_THROW(transferRowLength((std::int64_t(1) << 40) * 16, 4), std::bad_alloc);
    // 34 bytes is not a whole number of 4-byte pixels. A negative length and a zero channel size
    // are also rejected with OV::Exception.
    EXPECT_THROW(transferRowLength(34, 1), OV::Exception);
    EXPECT_THROW(transferRowLength(-32, 1), OV::Exception);
    EXPECT_THROW(transferRowLength(32, 0), OV::Exception);
}

}  // namespace
}  // namespace gltest
