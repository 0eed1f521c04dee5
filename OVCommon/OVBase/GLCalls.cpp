/*
 * Wraps the fixed-function OpenGL calls used by texture transfers. RAII objects push attribute
 * state and pop it around a draw or read-back, and helpers set pixel-store state. Pixel reads and
 * draws pick their format pair by depth and clamp sizes into GLsizei.
 */
#include "OVCommon/OVBase/GLCalls.h"

// Must come before the GL headers so that glext.h declares the extension function prototypes.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <limits>

namespace OV::Host::FxPlug {

namespace {

struct FormatPair {
    GLenum format;
    GLenum type;
};

FormatPair formatPair(std::uint64_t depth) {
    return depth == 32 ? FormatPair{GL_RGBA, GL_FLOAT} : FormatPair{GL_BGRA, GL_UNSIGNED_INT_8_8_8_8};
}

// Clamps to GLsizei: negatives become 0 (-5 gives 0), and values beyond its maximum become that
// maximum.
GLsizei glSize(std::int64_t value) {
    constexpr std::int64_t kMax = std::numeric_limits<GLsizei>::max();
    return value < 0 ? 0 : value > kMax ? GLsizei(kMax) : GLsizei(value);
}

}  // namespace

// Matches formatPair: 0 goes with the float RGBA pair and 2 with the BGRA pair.
std::uint64_t transferChannelOrder(std::uint64_t depth) noexcept { return depth == 32 ? 0 : 2; }

namespace gl {

// glGetString answers null when no context is current, so this test makes no other call.
bool hasCurrentContext() noexcept { return glGetString(GL_VERSION) != nullptr; }

SavedDrawState::SavedDrawState() noexcept {
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
}

// Pops in reverse order of the pushes. The client and server attribute stacks are separate, so
// each pop matches its own push.
SavedDrawState::~SavedDrawState() {
    glPopClientAttrib();
    glPopAttrib();
}

SavedPixelState::SavedPixelState() noexcept {
    glPushAttrib(GL_CURRENT_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
}

SavedPixelState::~SavedPixelState() {
    glPopClientAttrib();
    glPopAttrib();
}

void prepareTextureDraw() noexcept {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

void drawTexturedQuad(double sLeft, double sRight, double tBottom, double tTop, double xLeft, double xRight,
                      double yBottom, double yTop) noexcept {
    glBegin(GL_QUADS);
    glTexCoord2f(float(sLeft), float(tBottom));
    glVertex2f(float(xLeft), float(yBottom));
    glTexCoord2f(float(sRight), float(tBottom));
    glVertex2f(float(xRight), float(yBottom));
    glTexCoord2f(float(sRight), float(tTop));
    glVertex2f(float(xRight), float(yTop));
    glTexCoord2f(float(sLeft), float(tTop));
    glVertex2f(float(xLeft), float(yTop));
    glEnd();
}

void unbindTexture(std::uint32_t target) noexcept { glBindTexture(target, 0); }

// Zero skips make each transfer start at the buffer's first pixel. A row length of 0 means rows
// are packed to the transfer width.
void setPackState(std::int32_t alignment, std::int32_t rowLength) noexcept {
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
}

void setUnpackState(std::int32_t alignment, std::int32_t rowLength) noexcept {
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
}

void readPixels(std::int64_t width, std::int64_t height, std::uint64_t depth, void* pixels) noexcept {
    const FormatPair pair = formatPair(depth);
    glReadPixels(0, 0, glSize(width), glSize(height), pair.format, pair.type, pixels);
    glFinish();
}

void rasterPos(std::int32_t x, std::int32_t y) noexcept { glRasterPos2i(x, y); }

void drawPixels(std::int64_t width, std::int64_t height, std::uint64_t depth, const void* pixels) noexcept {
    const FormatPair pair = formatPair(depth);
    glDrawPixels(glSize(width), glSize(height), pair.format, pair.type, pixels);
    glFlush();
}

std::int32_t truncateCoordinate(double value) noexcept {
    // NaN is the only value unequal to itself.
    if (!(value == value)) return 0;
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // The limits are compared as doubles so that the cast below only sees in-range values. For
    // example, -3.7 gives -3 and 3e9 gives the int maximum.
    if (value <= kMin) return std::numeric_limits<std::int32_t>::min();
    if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(value);
}

}  // namespace gl
}  // namespace OV::Host::FxPlug
