#pragma once
// The plain OpenGL calls of the texture transfers, on the context current
// on the calling thread. Pixel transfers use one format pair per depth:
// 32 bits per channel GL_RGBA with GL_FLOAT (R, G, B, A floats in memory),
// any other depth GL_BGRA with GL_UNSIGNED_INT_8_8_8_8 (bytes A, R, G, B).
#include <cstdint>

namespace OV::Host::FxPlug {

// The channel-order word of a bitmap filled by a transfer at this depth.
std::uint64_t transferChannelOrder(std::uint64_t depth) noexcept;

namespace gl {

// Whether the calling thread has a current OpenGL context (without one,
// GL calls do nothing and reads leave memory as it was).
bool hasCurrentContext() noexcept;

// Saves what a textured draw and a read-back change (current colour and
// raster position, enables, colour mask, texture bindings, pixel-store
// state) and restores it when it ends.
class SavedDrawState {
public:
    SavedDrawState() noexcept;
    ~SavedDrawState();
    SavedDrawState(const SavedDrawState&) = delete;
    SavedDrawState& operator=(const SavedDrawState&) = delete;
};

// Saves the current colour and raster position and the pixel-store state.
class SavedPixelState {
public:
    SavedPixelState() noexcept;
    ~SavedPixelState();
    SavedPixelState(const SavedPixelState&) = delete;
    SavedPixelState& operator=(const SavedPixelState&) = delete;
};

// Colour mask all on, colour white; depth test, blending and fragment
// programs off, so the quad copies texels unchanged.
void prepareTextureDraw() noexcept;
// One quad: texture corner (s, t) at vertex (x, y), both as floats.
void drawTexturedQuad(double sLeft, double sRight, double tBottom, double tTop, double xLeft, double xRight,
                      double yBottom, double yTop) noexcept;
void unbindTexture(std::uint32_t target) noexcept;

// Alignment, skip pixels 0, skip rows 0 and the row length in pixels.
void setPackState(std::int32_t alignment, std::int32_t rowLength) noexcept;
void setUnpackState(std::int32_t alignment, std::int32_t rowLength) noexcept;

// glReadPixels from (0, 0) in the format pair of the depth, then glFinish.
void readPixels(std::int64_t width, std::int64_t height, std::uint64_t depth, void* pixels) noexcept;
// glRasterPos2i.
void rasterPos(std::int32_t x, std::int32_t y) noexcept;
// glDrawPixels in the format pair of the depth, then glFlush.
void drawPixels(std::int64_t width, std::int64_t height, std::uint64_t depth, const void* pixels) noexcept;

// A coordinate truncated toward zero; NaN gives 0, values beyond int's
// range its limits.
std::int32_t truncateCoordinate(double value) noexcept;

}  // namespace gl
}  // namespace OV::Host::FxPlug
