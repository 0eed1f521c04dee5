#pragma once
// Textures the reference host hands to the plug-in (namespace RefHost):
// rectangle textures of the host's OpenGL context, addressed in pixel
// coordinates, at depth 8 (8-bit unsigned normalised), 16 (half float) or 32
// (float), in either orientation of their coordinates.
#include <cstdint>

#include "host/ImageDescription.h"
#include "platform/fxplug/FxImage.h"

namespace RefHost {

class GLContext;

struct TextureSpec : ImageDescription {
    // Coordinates run top 0, bottom height instead of bottom 0, top height.
    bool flipped = false;
};

class HostTexture final : public FxTexture {
public:
    // One reference, or null when it cannot be a texture (depth not 8,
    // 16 or 32, an empty size or one beyond the context's limit). The context
    // must be current, here and for every call below.
    static FxRef<HostTexture> make(GLContext& context, const TextureSpec& spec);

    // All pixels, four samples R, G, B, A each, row 0 first, rows packed:
    // bytes for depth 8, floats for depths 16 and 32. Neither call changes
    // the context's bindings or pixel-store state.
    void upload(const void* pixels);
    void download(void* pixels) const;
    // Bytes of the whole image in that layout.
    std::uint64_t sampleBytes() const;

    void getTextureCoords(double* left, double* right, double* bottom, double* top) const override;
    void bind() override;
    void enable() override;
    void disable() override;
    std::uint32_t textureId() const override { return name_; }
    std::uint32_t target() const override;

    const TextureSpec& spec() const noexcept { return spec_; }

private:
    HostTexture(const FxImageInfo& info, const TextureSpec& spec, void* context, std::uint32_t name);
    ~HostTexture() override;

    TextureSpec spec_;
    void* context_;
    std::uint32_t name_;
};

}  // namespace RefHost
