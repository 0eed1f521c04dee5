/*
 * Owns a float-buffer GL context and two host textures, and makes that context current before
 * every texture call, because the calling thread may have another context current. Construction
 * clears the output and binds it as the render target. render binds it again and passes this
 * context's handle to the filter in its own copy of the render information.
 */
#include "host/TextureFrames.h"

#include <stdexcept>
#include <vector>

namespace RefHost {

TextureFrames::TextureFrames(const TextureSpec& input, const TextureSpec& output)
    : context_(std::make_unique<GLContext>(GLContext::BufferType::Float)) {
    context_->makeCurrent();
    input_ = HostTexture::make(*context_, input);
    output_ = HostTexture::make(*context_, output);
    // A null texture means the size or depth is beyond OpenGL; the context already made is freed
    // by its unique_ptr as the exception leaves.
    if (!input_ || !output_) throw std::runtime_error("OpenGL cannot hold textures of this size and depth");
    clearOutput();
    context_->renderInto(*output_);
}

TextureFrames::~TextureFrames() {
    // The textures go while their context is current.
    if (!context_->isCurrent()) {
        // The destructor must not throw, so a failure here is swallowed and the textures are still
        // released.
        try {
            context_->makeCurrent();
        } catch (...) {
        }
    }
    input_.reset();
    output_.reset();
}

void TextureFrames::setInput(const void* samples) {
    context_->makeCurrent();
    input_->upload(samples);
}

void TextureFrames::clearOutput() {
    context_->makeCurrent();
    const std::vector<std::uint8_t> zero(output_->sampleBytes(), 0);
    output_->upload(zero.data());
}

void TextureFrames::output(void* samples) const {
    context_->makeCurrent();
    output_->download(samples);
}

bool TextureFrames::render(FxFilter& filter, FxRenderInfo info) {
    context_->makeCurrent();
    context_->renderInto(*output_);
    info.glContext = context_->handle();
    return filter.renderOutput(output_.get(), input_.get(), info);
}

}  // namespace RefHost
