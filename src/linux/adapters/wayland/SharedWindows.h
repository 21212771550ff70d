#pragma once
// The desktop's windows on Wayland, as far as the person shared them: a Wayland compositor
// names no other application's windows, so the list holds one entry per window stream of the
// shares (its id the stream's PipeWire node), owned by the shared app's running instance,
// sized as its newest frame at 0,0 (listed from its first frame on), and titled from the
// accessibility bus where a window of that process matches (else the app's name). The application
// in front is the one whose window has the active state. Bringing a window forward is a launch of
// its app's desktop entry with an activation token, which the compositor may honour; closing one
// has no portal at all. Safe to call from any one thread at a time (the host's queue).
#include <functional>
#include <string>

#include "linux/adapters/atspi/AtspiApplications.h"
#include "linux/adapters/portal/ScreenCastShares.h"
#include "platform/DesktopWindows.h"

namespace zuroru::adapters {

class SharedWindows : public platform::DesktopWindows {
  public:
    struct Services {
        const ScreenCastShares& shares;
        AtspiApplications& apps;
        // The process of the app's running instance; 0 when none runs.
        std::function<int64_t(const std::string& app)> instanceOf;
        // The app's name as its desktop entry gives it; "" when unknown.
        std::function<std::string(const std::string& app)> nameOf;
        // Opens the app's desktop entry with an activation token; false when it cannot.
        std::function<bool(const std::string& app)> activate;
    };
    explicit SharedWindows(Services services) : s_(std::move(services)) {}

    std::optional<std::vector<platform::WindowInfo>> list() override;
    std::optional<uint64_t> activeWindow() override;
    bool activate(uint64_t id) override;
    bool close(uint64_t) override { return false; }
    // Streams come in the window's logical size.
    double scaleAt(double, double) override { return 1; }

    // The shared windows of a process.
    std::vector<uint64_t> windowsOf(int64_t pid);

  private:
    Services s_;
};

// The title of the window of `app` that a stream of w x h shows: the one of that size, else
// its only window; "" when none tells.
std::string sharedWindowTitle(const AccessibleApp& app, double w, double h);

}  // namespace zuroru::adapters
