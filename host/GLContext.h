#pragma once
// The reference host's OpenGL (namespace RefHost): an off-screen legacy
// context from Mesa's OSMesa, made current on the thread that renders, and
// the render target the plug-in's texture code draws into.
//
// The texture code assumes the host's projection: the output texture is the
// framebuffer, and pixel coordinates (0 ... width, 0 ... height) cover it,
// so a quad whose vertices are the output texture's coordinates fills it and
// a read from (0, 0) finds its first pixel. Colours are never clamped, so
// float textures keep values outside 0 ... 1.
#include <cstdint>
#include <memory>

namespace RefHost {

class HostTexture;

class GLContext {
public:
    // The sample type of the context's own buffer (GL_UNSIGNED_BYTE or GL_FLOAT).
    enum class BufferType { UnsignedByte, Float };

    // std::runtime_error when Mesa cannot make the context or its buffer.
    explicit GLContext(BufferType type = BufferType::Float, int width = 16, int height = 16);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Current on the calling thread (one thread at a time); the first time
    // also turns colour clamping off.
    void makeCurrent();
    bool isCurrent() const;
    // The context as the render information carries it.
    void* handle() const noexcept { return context_; }
    // The context current on the calling thread, or null.
    static void* current() noexcept;
    // Leaves the calling thread without a current context.
    static void releaseCurrent() noexcept;

    // The texture becomes the framebuffer, with viewport and projection in its
    // pixel coordinates. The context must be current; the texture must stay
    // alive while it is the target. std::runtime_error when GL refuses it.
    void renderInto(const HostTexture& target);
    // Back to the context's own buffer, with the same kind of projection.
    void renderIntoBuffer();

    int bufferWidth() const noexcept { return width_; }
    int bufferHeight() const noexcept { return height_; }

private:
    void pixelProjection(int width, int height);

    void* context_ = nullptr;
    BufferType type_;
    int width_;
    int height_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t framebuffer_ = 0;
    bool prepared_ = false;
};

}  // namespace RefHost
