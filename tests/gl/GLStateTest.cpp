// The transfers leave the host's OpenGL state as they found it, and the
// host's state does not change what they read.
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstring>

#include "GLTestSupport.h"
#include "OVCommon/OVBase/ImageParameterList.h"
#include "OVCommon/OVBase/TextureTransfer.h"

namespace gltest {
namespace {

// Snapshot of the OpenGL state a transfer could disturb; the defaulted equality compares every
// field, so one EXPECT_EQ checks all of it at once.
struct GLState {
    std::array<GLint, 4> pack{}, unpack{};  // alignment, skip pixels, skip rows, row length
    std::array<GLfloat, 4> colour{}, rasterPosition{};
    std::array<GLboolean, 4> colourMask{};
    std::array<GLboolean, 4> enabled{};  // depth test, blend, fragment program, rectangle textures
    GLint rectangleBinding = 0;
    bool operator==(const GLState&) const = default;
};

// Each piece of state is queried straight from the current context, so a snapshot taken before a
// transfer and one taken after differ in any field the transfer left changed.
GLState captureState() {
    GLState s;
    const GLenum pack[4] = {GL_PACK_ALIGNMENT, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_PACK_ROW_LENGTH};
    const GLenum unpack[4] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS, GL_UNPACK_ROW_LENGTH};
    for (int i = 0; i < 4; ++i) {
        glGetIntegerv(pack[i], &s.pack[std::size_t(i)]);
        glGetIntegerv(unpack[i], &s.unpack[std::size_t(i)]);
    }
    glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
    glGetFloatv(GL_CURRENT_RASTER_POSITION, s.rasterPosition.data());
    glGetBooleanv(GL_COLOR_WRITEMASK, s.colourMask.data());
    const GLenum caps[4] = {GL_DEPTH_TEST, GL_BLEND, GL_FRAGMENT_PROGRAM_ARB, GL_TEXTURE_RECTANGLE_ARB};
    for (int i = 0; i < 4; ++i) s.enabled[std::size_t(i)] = glIsEnabled(caps[i]);
    // The rectangle-texture binding is read back as well, so a transfer that binds its own texture
    // must rebind the host's afterwards.
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &s.rectangleBinding);
    return s;
}

// Pixel-store values no transfer uses.
void setOddPixelStore() {
    // Any transfer that inherits these values would skip or misstride rows and fail the exact
    // pixel checks, and any it leaves changed shows in the state comparison.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 3);
    glPixelStorei(GL_PACK_SKIP_ROWS, 2);
    glPixelStorei(GL_PACK_ROW_LENGTH, 5);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 9);
}

// A host in the middle of its own drawing: colour, raster position,
// blending and depth test on, a partial colour mask, another texture bound.
void setOddDrawState(GLuint boundTexture) {
    // A draw that inherited these would be tinted, added onto what is already there (ONE, ONE
    // blending), depth-tested, or lose its green and alpha to the colour mask.
    glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
    glRasterPos2i(3, 2);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, boundTexture);
}

using GLStateKept = GLFixture;

// Reads the input back and then writes the output, comparing the full state after each step so
// either direction's leftovers are caught.
TEST_F(GLStateKept, ReadBackReadsExactlyAndRestoresEverything) {
    const std::uint64_t w = 6, h = 5;
    const std::vector<float> pixels = floatPixels(w, h, floatSample);
    FxRef<HostTexture> in = texture(w, h, 32, pixels.data());
    FxRef<HostTexture> out = outputTexture(w, h, 32);
    FxRef<HostTexture> other = texture(2, 2, 8, nullptr);
    setOddPixelStore();
    setOddDrawState(other->textureId());
    const GLState before = captureState();
    // Skip rows really is 2 here, so a matching snapshot afterwards is not just the defaults on
    // both sides.
    ASSERT_EQ(before.pack[2], 2);

    TextureTransfer transfer(host);
    FxImage* input = in.get();
    FxImage* output = out.get();
    readBackTextures(transfer, input, output);
    EXPECT_EQ(captureState(), before);
    // Rows are compared bitwise, 16 bytes per float pixel (96 for w = 6), so negative, above-one
    // and fine-fraction samples must survive unclamped and unrounded.
    for (std::int32_t y = 0; y < std::int32_t(h); ++y)
        EXPECT_EQ(std::memcmp(pixelAddress(transfer.inputCopy, 0, y), &pixels[std::size_t(y) * w * 4], w * 16), 0)
            << "row " << y;

    writeBackTexture(transfer);
    EXPECT_EQ(captureState(), before);
}

TEST_F(GLStateKept, WriteBackDrawsExactlyAndRestoresThePixelStore) {
    const std::uint64_t w = 5, h = 4;
    FxRef<HostTexture> out = outputTexture(w, h, 8);
    setOddPixelStore();
    // Alpha 0 and raster position (1, 1): a write-back that used the current colour or raster
    // position would tint or shift the drawn pixels.
    glColor4f(0.5f, 0.25f, 1.0f, 0.0f);
    glRasterPos2i(1, 1);
    const GLState before = captureState();

    std::vector<std::uint8_t> argb;
    {
        TextureTransfer transfer(host);
        // With a null input only the output copy is made.
        FxImage* input = nullptr;
        FxImage* output = out.get();
        readBackTextures(transfer, input, output);
        EXPECT_EQ(captureState(), before);
        for (std::int32_t y = 0; y < std::int32_t(h); ++y) {
            auto* row = static_cast<std::uint8_t*>(pixelAddress(transfer.outputCopy, 0, y));
            // A byte pattern per row; for row 1, byte 2 it is 2·13 + 101 + 3 = 130.
            for (std::uint64_t i = 0; i < w * 4; ++i) row[i] = std::uint8_t(i * 13 + std::uint64_t(y) * 101 + 3);
            argb.insert(argb.end(), row, row + w * 4);
        }
    }
    // The block has closed and the transfer is destroyed; the download below expects the pattern
    // already in the texture, and the state must still match.
    EXPECT_EQ(captureState(), before);
    const std::vector<std::uint8_t> drawn = download<std::uint8_t>(*out);
    for (std::uint64_t i = 0; i < w * h; ++i) {
        const std::array<std::uint8_t, 4> rgba{drawn[i * 4], drawn[i * 4 + 1], drawn[i * 4 + 2], drawn[i * 4 + 3]};
        // The copy holds A, R, G, B while the texture downloads R, G, B, A, so each pixel's first
        // byte is expected last.
        EXPECT_EQ(rgba, (std::array<std::uint8_t, 4>{argb[i * 4 + 1], argb[i * 4 + 2], argb[i * 4 + 3], argb[i * 4]}))
            << i;
    }
}

TEST_F(GLStateKept, ParameterReadBackReadsExactlyAndRestoresEverything) {
    const std::uint64_t w = 4, h = 3;
    const std::vector<std::uint8_t> pixels = bytePixels(w, h);
    FxRef<HostTexture> source = texture(w, h, 8, pixels.data());
    FxRef<HostTexture> out = outputTexture(w, h, 8);
    FxRef<HostTexture> other = texture(2, 2, 8, nullptr);
    host.outputImage = out.get();

    // A bitmap with padded rows, as the parameter records make them.
    std::vector<std::uint8_t> memory(32 * h, 0xEE);
    FxImageInfo info = source->imageInfo();
    info.imageKind = kFxImageTypeBitmap;
    info.channelOrder = 2;
    // Rows of 32 bytes against 16 bytes of pixels (w = 4), leaving 16 bytes of padding per row.
    FxRef<FxBitmap> bitmap = FxRef<FxBitmap>::adopt(FxBitmap::create(info, 32, memory.data()));
    ASSERT_TRUE(bitmap);

    setOddPixelStore();
    setOddDrawState(other->textureId());
    const GLState before = captureState();
    ASSERT_TRUE(readTextureIntoBitmap(host, *source, *bitmap));
    EXPECT_EQ(captureState(), before);
    for (std::uint64_t y = 0; y < h; ++y) {
        for (std::uint64_t x = 0; x < w; ++x) {
            const std::uint8_t* p = &memory[y * 32 + x * 4];
            // Channel order 2 stores A, R, G, B, so alpha (sample 3) comes first.
            EXPECT_EQ(p[0], byteSample(x, y, 3));
            EXPECT_EQ(p[1], byteSample(x, y, 0));
            EXPECT_EQ(p[2], byteSample(x, y, 1));
            EXPECT_EQ(p[3], byteSample(x, y, 2));
        }
        // The read must not write past each row's pixels into its padding.
        for (std::uint64_t i = w * 4; i < 32; ++i) EXPECT_EQ(memory[y * 32 + i], 0xEE) << "padding";
    }
}

}  // namespace
}  // namespace gltest
