/*
 * Wraps an OSMesa off-screen context that renders into a processor-memory buffer of 8-bit or float
 * RGBA samples. makeCurrent binds that buffer and, on first use, turns off colour clamping and
 * sets a pixel projection. renderInto then sends drawing to a texture through one lazily made
 * framebuffer, and renderIntoBuffer returns it to the buffer. Both render calls need this context
 * current.
 */
#include "host/GLContext.h"

// Makes the headers declare the framebuffer entry points called directly below.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "host/HostTexture.h"

// Mesa keeps a few small blocks per context for the life of the process;
// they are not ours to free. Their count is no news: a run with nothing to
// report prints nothing.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace RefHost {

GLContext::GLContext(BufferType type, int width, int height) : type_(type), width_(width), height_(height) {
    // Sides must be 1 to 16384; at the limit a float buffer is 16384 × 16384 × 4 × 4 bytes, 4 GiB.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw std::runtime_error("GLContext: buffer size " + std::to_string(width) + "x" + std::to_string(height) +
                                 " out of range");
    const std::size_t sampleSize = type == BufferType::Float ? sizeof(float) : 1;
    // Zero-filled, four samples per pixel.
    buffer_.reset(new std::uint8_t[std::size_t(width) * std::size_t(height) * 4 * sampleSize]());
    // RGBA with no depth, stencil or accumulation bits, sharing with no other context.
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    if (!context_) throw std::runtime_error("GLContext: Mesa could not make an off-screen context");
}

GLContext::~GLContext() {
    auto* context = static_cast<OSMesaContext>(context_);
    // GL calls reach only the current context, so the framebuffer is deleted here only then;
    // otherwise it goes with the context.
    if (OSMesaGetCurrentContext() == context) {
        if (framebuffer_) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            const GLuint name = framebuffer_;
            glDeleteFramebuffers(1, &name);
        }
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    }
    OSMesaDestroyContext(context);
}

void GLContext::makeCurrent() {
    const GLenum sampleType = type_ == BufferType::Float ? GL_FLOAT : GL_UNSIGNED_BYTE;
    if (!OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), buffer_.get(), sampleType, width_, height_))
        throw std::runtime_error("GLContext: the context could not be made current");
    // Later calls only rebind; a projection set by renderInto stays until renderIntoBuffer.
    if (prepared_) return;
    prepared_ = true;
    // Float render targets keep values outside 0 ... 1.
    glClampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
    pixelProjection(width_, height_);
}

bool GLContext::isCurrent() const { return OSMesaGetCurrentContext() == static_cast<OSMesaContext>(context_); }

void* GLContext::current() noexcept { return OSMesaGetCurrentContext(); }

void GLContext::releaseCurrent() noexcept { OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0); }

void GLContext::pixelProjection(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel with the origin at the bottom left: for 640 × 480, x runs 0 to 640 and y
    // 0 to 480.
    glOrtho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GLContext::renderInto(const HostTexture& target) {
    if (!isCurrent()) throw std::runtime_error("GLContext: renderInto needs the context current");
    // One framebuffer is made on first use and reused for each target.
    if (!framebuffer_) {
        GLuint name = 0;
        glGenFramebuffers(1, &name);
        framebuffer_ = name;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target.target(), target.textureId(), 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Rebinding the default target keeps later drawing off the incomplete framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        throw std::runtime_error("GLContext: the texture cannot be a render target (status " +
                                 std::to_string(status) + ")");
    }
    // Texture sizes are 64-bit while the projection takes int, so larger sizes clamp to the int
    // maximum.
    constexpr std::uint64_t kIntMax = std::numeric_limits<int>::max();
    pixelProjection(int(target.width() < kIntMax ? target.width() : kIntMax),
                    int(target.height() < kIntMax ? target.height() : kIntMax));
}

void GLContext::renderIntoBuffer() {
    if (!isCurrent()) throw std::runtime_error("GLContext: renderIntoBuffer needs the context current");
    // Framebuffer 0 is OSMesa's own buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    pixelProjection(width_, height_);
}

}  // namespace RefHost
