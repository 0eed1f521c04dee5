#pragma once
// Host images (global Fx names): FxImage, FxBitmap over caller memory, and
// FxTexture (the OpenGL seam: coordinates, bind/enable/disable, name, target).
#include <cstdint>
#include <functional>

#include "platform/fxplug/FxObject.h"
#include "platform/fxplug/FxTypes.h"

class FxImage : public FxObject {
public:
    virtual FxImageInfo imageInfo() const { return info_; }
    virtual std::uint64_t width() const { return info_.width; }
    virtual std::uint64_t height() const { return info_.height; }
    virtual std::uint64_t depth() const { return info_.depth; }
    // Bytes per channel (depth / 8).
    virtual std::uint64_t bytes() const { return info_.depth / 8; }
    // Byte step from one row to the next; negative when rows run backwards in memory.
    virtual std::int64_t rowBytes() const;
    // The first byte of row 0, or null (textures).
    virtual void* dataPtr() const { return nullptr; }
    virtual std::uint32_t origin() const { return origin_; }
    virtual bool isPremultiplied() const { return premultiplied_; }
    virtual std::uint32_t imageType() const = 0;

    void setOrigin(std::uint32_t origin) noexcept { origin_ = origin; }
    void setPremultiplied(bool premultiplied) noexcept { premultiplied_ = premultiplied; }

protected:
    explicit FxImage(const FxImageInfo& info) : info_(info) {}
    ~FxImage() override;

    FxImageInfo info_;
    std::uint32_t origin_ = kFxImageOriginBottomLeft;
    bool premultiplied_ = true;
};

// A bitmap over memory that someone else owns (the bitmap never frees it).
class FxBitmap : public FxImage {
public:
    // alloc + initWithInfo:rowBytes:andData: -- one reference, or null (nil)
    // when the description cannot be a bitmap: depth not 8, 16 or 32, no data
    // for a non-empty image, |rowBytes| shorter than a row, a size that does
    // not fit 64 bits, or a refusal by the installed creation filter.
    static FxBitmap* create(const FxImageInfo& info, std::int64_t rowBytes, void* data);

    // The embedding host may refuse creations (a filter answering false gives nil).
    using CreationFilter = std::function<bool(const FxImageInfo&)>;
    static CreationFilter setCreationFilter(CreationFilter filter);

    std::int64_t rowBytes() const override { return rowBytes_; }
    void* dataPtr() const override { return data_; }
    std::uint32_t imageType() const override { return kFxImageTypeBitmap; }

protected:
    FxBitmap(const FxImageInfo& info, std::int64_t rowBytes, void* data);
    ~FxBitmap() override;

    // Shared by create and by host subclasses that pre-check their own storage.
    static bool validLayout(const FxImageInfo& info, std::int64_t rowBytes, const void* data);

private:
    std::int64_t rowBytes_;
    void* data_;
};

// An OpenGL texture of the host; the host supplies the GL work.
class FxTexture : public FxImage {
public:
    std::uint32_t imageType() const override { return kFxImageTypeTexture; }
    // getTextureCoords:right:bottom:top: (null pointers are skipped).
    virtual void getTextureCoords(double* left, double* right, double* bottom, double* top) const = 0;
    virtual void bind() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    // The GL texture name and target.
    virtual std::uint32_t textureId() const = 0;
    virtual std::uint32_t target() const = 0;

protected:
    explicit FxTexture(const FxImageInfo& info) : FxImage(info) {}
    ~FxTexture() override;
};
