#pragma once
// Frames rendered through host textures (namespace RefHost): an off-screen
// context current on the calling thread, an input and an output texture,
// the output as the render target while the filter renders. The renderer's
// texture path and the tests use it.
#include <cstdint>
#include <memory>

#include "host/GLContext.h"
#include "host/HostTexture.h"
#include "platform/fxplug/FxFilter.h"

namespace RefHost {

class TextureFrames {
public:
    // std::runtime_error when Mesa cannot make the context or a texture.
    TextureFrames(const TextureSpec& input, const TextureSpec& output);
    ~TextureFrames();
    TextureFrames(const TextureFrames&) = delete;
    TextureFrames& operator=(const TextureFrames&) = delete;

    // Samples R, G, B, A per pixel, row 0 first, packed: bytes at depth 8,
    // floats at depths 16 and 32 (HostTexture::upload).
    void setInput(const void* samples);
    void clearOutput();
    void output(void* samples) const;

    // One frame: the filter renders into the output texture, with this
    // context in the render information. The filter's answer.
    bool render(FxFilter& filter, FxRenderInfo info);

    GLContext& context() noexcept { return *context_; }
    HostTexture& input() noexcept { return *input_; }
    HostTexture& outputTexture() noexcept { return *output_; }

private:
    std::unique_ptr<GLContext> context_;
    FxRef<HostTexture> input_;
    FxRef<HostTexture> output_;
};

}  // namespace RefHost
