#pragma once
// Reference-counted host objects (global names with the Fx prefix, as the
// platform spells them). An object starts with one reference, owned by
// whoever made it; `release` of the last reference deletes it.
#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

class FxObject {
public:
    FxObject() = default;
    FxObject(const FxObject&) = delete;
    FxObject& operator=(const FxObject&) = delete;

    void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept;
    std::uint32_t retainCount() const noexcept { return refs_.load(std::memory_order_acquire); }

    // respondsToSelector: whether the object implements the named method
    // (the selector as the platform writes it, e.g. "hostIsFCE", "rowBytes").
    virtual bool respondsToSelector(std::string_view selector) const;

protected:
    virtual ~FxObject();

private:
    mutable std::atomic<std::uint32_t> refs_{1};
};

// Holds one reference. `adopt` takes over a reference the caller owns;
// `retaining` adds one.
template <class T>
class FxRef {
public:
    FxRef() noexcept = default;
    static FxRef adopt(T* p) noexcept { FxRef r; r.p_ = p; return r; }
    static FxRef retaining(T* p) noexcept { if (p) p->retain(); return adopt(p); }
    FxRef(const FxRef& o) noexcept : p_(o.p_) { if (p_) p_->retain(); }
    FxRef(FxRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    FxRef& operator=(FxRef o) noexcept { std::swap(p_, o.p_); return *this; }
    ~FxRef() { if (p_) p_->release(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Gives up the reference without releasing it.
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept { if (p_) std::exchange(p_, nullptr)->release(); }

private:
    T* p_ = nullptr;
};
