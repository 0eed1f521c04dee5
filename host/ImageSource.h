#pragma once
// Where the reference host's images come from (namespace RefHost): image
// parameters by id and the input at other times (id 0).
#include <functional>
#include <mutex>

#include "platform/fxplug/FxImage.h"
#include "platform/fxplug/FxTypes.h"

namespace RefHost {

// Answers an image for (parameter id, time); id 0 is the effect's input.
// Null means the host has no image there.
using ImageProvider = std::function<FxRef<FxImage>(FxParamId id, double time)>;

class ImageSource {
public:
    void setProvider(ImageProvider provider) {
        std::lock_guard lock(mutex_);
        provider_ = std::move(provider);
    }
    FxRef<FxImage> image(FxParamId id, double time) const {
        ImageProvider p;
        {
            std::lock_guard lock(mutex_);
            p = provider_;
        }
        return p ? p(id, time) : FxRef<FxImage>();
    }

private:
    mutable std::mutex mutex_;
    ImageProvider provider_;
};

// The image as the wanted kind, with one reference for the caller; null when it is another kind.
template <class T>
T* handOut(const FxRef<FxImage>& image) {
    auto* typed = dynamic_cast<T*>(image.get());
    if (typed) typed->retain();
    return typed;
}

}  // namespace RefHost
