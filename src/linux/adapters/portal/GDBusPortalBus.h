#pragma once
// The portal's bus over GDBus: the session bus, connected once. Calls and signals go to and
// come from the portal service's well-known name. Main thread only.
#include <cstdint>
#include <optional>

#include "linux/adapters/GRef.h"
#include "linux/adapters/portal/PortalBus.h"

namespace zuroru::adapters {

class GDBusPortalBus : public PortalBus {
  public:
    // A call's time limit: the portal answers at once, the user answers later on the request.
    static constexpr int callTimeoutMs = 10000;

    GDBusPortalBus();
    std::string uniqueName() const override;
    void call(const std::string& path, const std::string& interface, const std::string& method,
              GVariant* parameters, Reply done) override;
    Subscription subscribe(const std::string& path, const std::string& interface,
                           const std::string& signal, Handler handler) override;

    // The `version` of `interface` on the portal object, read at once within `timeoutMs` (the
    // portal is started when it is not running yet); absent when the interface is not offered
    // or there is no session bus.
    std::optional<uint32_t> versionNow(const std::string& interface, int timeoutMs = 5000);

  private:
    GRef<GDBusConnection> connection_;
};

}  // namespace zuroru::adapters
