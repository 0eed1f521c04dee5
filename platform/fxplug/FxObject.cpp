/*
 * Reference counting with last-release deletion, and the default selector answer, for host
 * objects.
 */
#include "platform/fxplug/FxObject.h"

FxObject::~FxObject() = default;

void FxObject::release() const noexcept {
    // fetch_sub answers the old count, so 1 means this was the last reference.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool FxObject::respondsToSelector(std::string_view selector) const {
    (void)selector;
    return true;
}
