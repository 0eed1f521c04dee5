/*
 * Wraps an OpenGL rectangle texture of the current OSMesa context as an FxTexture. make validates
 * depth, context and size, creates a name with nearest filtering and edge clamping, and allocates
 * its storage. upload and download move whole images in a packed RGBA layout. SavedState brackets
 * each host-side transfer, so the binding and pixel-store state the plug-in set come back
 * afterwards. The texture is deleted only when its own context is current at destruction.
 */
#include "host/HostTexture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "host/GLContext.h"

namespace RefHost {

namespace {

constexpr GLenum kTarget = GL_TEXTURE_RECTANGLE_ARB;

GLenum internalFormat(std::uint64_t depth) {
    // Depth 16 is stored as half float and depth 32 as float.
    return depth == 8 ? GL_RGBA8 : depth == 16 ? GL_RGBA16F : GL_RGBA32F;
}
// Both float depths transfer as 32-bit floats on the client side, so a depth-16 image is uploaded
// and read back as floats.
GLenum sampleType(std::uint64_t depth) { return depth == 8 ? GL_UNSIGNED_BYTE : GL_FLOAT; }

// Host-side transfers leave the plug-in's view of the context as it was.
class SavedState {
public:
    SavedState() {
        // Pushing before setting lets the destructor's pops undo both the binding and the
        // pixel-store settings below.
        glPushAttrib(GL_TEXTURE_BIT);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        // Alignment 1 with no row length or skips makes client rows exactly width*4 samples,
        // whatever the plug-in had set.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    }
    ~SavedState() {
        glPopClientAttrib();
        glPopAttrib();
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;
};

}  // namespace

FxRef<HostTexture> HostTexture::make(GLContext& context, const TextureSpec& spec) {
    if (spec.depth != 8 && spec.depth != 16 && spec.depth != 32) return {};
    if (!context.isCurrent()) return {};
    GLint limit = 0;
    // Rectangle textures have their own size limit, queried from the current context.
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &limit);
    if (spec.width == 0 || spec.height == 0 || spec.width > std::uint64_t(limit) || spec.height > std::uint64_t(limit))
        return {};

    GLuint name = 0;
    glGenTextures(1, &name);
    {
        // The scope ends before glGetError, so the state is restored even when creation failed.
        SavedState saved;
        glBindTexture(kTarget, name);
        glTexParameteri(kTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(kTarget, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(kTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(kTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(kTarget, 0, GLint(internalFormat(spec.depth)), GLsizei(spec.width), GLsizei(spec.height), 0,
                     GL_RGBA, sampleType(spec.depth), nullptr);
    }
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return {};
    }

    const FxImageInfo info = spec.imageInfo(kFxImageTypeTexture);
    return FxRef<HostTexture>::adopt(new HostTexture(info, spec, context.handle(), name));
}

HostTexture::HostTexture(const FxImageInfo& info, const TextureSpec& spec, void* context, std::uint32_t name)
    : FxTexture(info), spec_(spec), context_(context), name_(name) {
    setOrigin(spec.origin);
    setPremultiplied(spec.premultiplied);
}

HostTexture::~HostTexture() {
    // A texture name means something only in its own context; once that is
    // gone (or not current) the context's end frees it.
    if (OSMesaGetCurrentContext() == static_cast<OSMesaContext>(context_)) {
        const GLuint name = name_;
        glDeleteTextures(1, &name);
    }
}

std::uint64_t HostTexture::sampleBytes() const {
    // Depth 16 counts four bytes per sample, matching the float transfer type; 10x10 at depth 16
    // is 1600 bytes.
    return spec_.width * spec_.height * 4 * (spec_.depth == 8 ? 1 : sizeof(float));
}

void HostTexture::upload(const void* pixels) {
    SavedState saved;
    glBindTexture(kTarget, name_);
    glTexSubImage2D(kTarget, 0, 0, 0, GLsizei(spec_.width), GLsizei(spec_.height), GL_RGBA, sampleType(spec_.depth),
                    pixels);
}

void HostTexture::download(void* pixels) const {
    SavedState saved;
    glBindTexture(kTarget, name_);
    glGetTexImage(kTarget, 0, GL_RGBA, sampleType(spec_.depth), pixels);
}

void HostTexture::getTextureCoords(double* left, double* right, double* bottom, double* top) const {
    const double w = double(spec_.width), h = double(spec_.height);
    if (left) *left = 0.0;
    if (right) *right = w;
    // Rectangle coordinates are in pixels, and flipped swaps bottom and top: a 640x480 flipped
    // texture has bottom 480 and top 0.
    if (bottom) *bottom = spec_.flipped ? h : 0.0;
    if (top) *top = spec_.flipped ? 0.0 : h;
}

// Unlike upload and download, these three change the current binding or enable state, since that
// is what the plug-in asks for.
void HostTexture::bind() { glBindTexture(kTarget, name_); }
void HostTexture::enable() { glEnable(kTarget); }
void HostTexture::disable() { glDisable(kTarget); }
std::uint32_t HostTexture::target() const { return kTarget; }

}  // namespace RefHost
