#pragma once
// One reference of a GObject (a widget, an AT-SPI element, a D-Bus connection...), released when
// its owner goes. Copies take a reference of their own; moves hand the one they hold over.
#include <glib-object.h>

#include <utility>

namespace zuroru::adapters {

template <class T>
class GRef {
  public:
    GRef() = default;
    // Adopts a reference the caller already owns (a `_new` or a transfer-full getter).
    explicit GRef(T* adopted) : p_(adopted) {}
    // Takes a reference of its own to an object someone else owns (a transfer-none getter).
    static GRef retain(T* borrowed) {
        return GRef(borrowed ? static_cast<T*>(g_object_ref(borrowed)) : nullptr);
    }
    // Sinks a floating reference (or takes one, when it is not floating): for widgets kept
    // beyond their container.
    static GRef sink(T* floating) {
        return GRef(floating ? static_cast<T*>(g_object_ref_sink(floating)) : nullptr);
    }

    GRef(const GRef& other) : p_(other.p_ ? static_cast<T*>(g_object_ref(other.p_)) : nullptr) {}
    GRef(GRef&& other) noexcept : p_(other.release()) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~GRef() { reset(); }

    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands the reference to the caller, who then releases it.
    [[nodiscard]] T* release() { return std::exchange(p_, nullptr); }
    void reset(T* adopted = nullptr) {
        if (T* old = std::exchange(p_, adopted)) g_object_unref(old);
    }

  private:
    T* p_ = nullptr;
};

}  // namespace zuroru::adapters
