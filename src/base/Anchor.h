#pragma once
// The guard for work an object posts or hands out (timers, completions, callbacks) that must
// not run after the object is gone. The object owns an Anchor to itself; the work carries a
// WeakRef, which reads as the object while it lives and as nothing once its anchor is
// destroyed or released.
//
// A WeakRef may be copied and carried on any thread, but read only on the thread that destroys
// the object (the main thread): there nothing can destroy it between the read and the use. It
// is a guard, not a share: it never keeps the object alive.
#include <memory>

namespace zuroru::base {

template <class T>
class WeakRef {
  public:
    WeakRef() = default;
    // The object, or null once it is gone.
    T* get() const {
        auto token = token_.lock();
        return token ? *token : nullptr;
    }

  private:
    template <class>
    friend class Anchor;
    explicit WeakRef(std::weak_ptr<T*> token) : token_(std::move(token)) {}
    std::weak_ptr<T*> token_;
};

template <class T>
class Anchor {
  public:
    explicit Anchor(T* owner) : token_(std::make_shared<T*>(owner)) {}
    Anchor(const Anchor&) = delete;
    Anchor& operator=(const Anchor&) = delete;

    WeakRef<T> weak() const { return WeakRef<T>(token_); }
    // Ends every WeakRef now, for an owner whose teardown can run work that reads them.
    void release() { token_.reset(); }

  private:
    std::shared_ptr<T*> token_;
};

}  // namespace zuroru::base
