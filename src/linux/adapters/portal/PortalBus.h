#pragma once
// What the portal adapters need of the session bus: a method call on the desktop portal's
// service with its reply or error, a signal subscription, and our own unique name (which names
// the request objects the portal makes for us). The GDBus implementation is GDBusPortalBus;
// unit tests answer through a double. Main thread only: replies and signals arrive there.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace zuroru::adapters {

inline constexpr const char* portalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* portalObject = "/org/freedesktop/portal/desktop";

class PortalBus {
  public:
    // `reply` is the method's out arguments as a tuple, null when the call failed; `error` is
    // then the bus's text for the failure ("" on success). The reply is only borrowed.
    using Reply = std::function<void(GVariant* reply, const std::string& error)>;
    // The signal's arguments as a tuple, borrowed.
    using Handler = std::function<void(GVariant* parameters)>;

    // A signal subscription, ended when this goes (or is assigned over).
    class Subscription {
      public:
        Subscription() = default;
        explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
        Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, {})) {}
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                reset();
                end_ = std::exchange(other.end_, {});
            }
            return *this;
        }
        ~Subscription() { reset(); }
        void reset() {
            if (auto end = std::exchange(end_, {})) end();
        }
        explicit operator bool() const { return bool(end_); }

      private:
        std::function<void()> end_;
    };

    virtual ~PortalBus() = default;
    // Our unique name on the bus (":1.42"); "" without a bus.
    virtual std::string uniqueName() const = 0;
    // Calls `method` of `interface` on the object `path` of the portal service. `parameters` is
    // a tuple; a floating one is consumed. `done` runs once, never inside this call.
    virtual void call(const std::string& path, const std::string& interface,
                      const std::string& method, GVariant* parameters, Reply done) = 0;
    // Hears `signal` of `interface` from the portal service on the object `path`.
    [[nodiscard]] virtual Subscription subscribe(const std::string& path,
                                                 const std::string& interface,
                                                 const std::string& signal, Handler handler) = 0;
};

}  // namespace zuroru::adapters
