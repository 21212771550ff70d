#pragma once
// The managed windows of an X11 desktop (EWMH), read on a private connection: the stacking
// list front to back with each window's owner, type, geometry in root coordinates, opacity,
// workspace and state; activation and polite closing through the window manager; the scale
// of the monitors.
#include <chrono>

#include "linux/adapters/x11/XcbDisplay.h"
#include "platform/DesktopWindows.h"

namespace zuroru::adapters {

class X11DesktopWindows : public platform::DesktopWindows {
  public:
    struct Monitor {
        double x = 0, y = 0, w = 0, h = 0;
        double scale = 1;
    };
    // `monitors`: the display's monitors as the toolkit sees them (read on the main thread).
    explicit X11DesktopWindows(XcbDisplay& display) : x_(display) {}
    // The display's monitors as the toolkit sees them (read on the main thread).
    void setMonitors(std::vector<Monitor> monitors);

    std::optional<std::vector<platform::WindowInfo>> list() override;
    std::optional<uint64_t> activeWindow() override;
    bool activate(uint64_t id) override;
    bool close(uint64_t id) override;
    double scaleAt(double x, double y) override;

    // Facts of one window for matching it to an application.
    struct Facts {
        int64_t pid = 0;
        std::string gtkApplicationID, wmInstance, wmClass;
        bool minimised = false;
    };
    Facts facts(uint64_t id);

  private:
    std::vector<uint64_t> stacking();  // front to back; with the display's lock held

    static constexpr auto kReuse = std::chrono::milliseconds(30);
    XcbDisplay& x_;
    std::mutex monitorsMutex_;
    std::vector<Monitor> monitors_;
    std::optional<std::vector<platform::WindowInfo>> cached_;
    std::chrono::steady_clock::time_point cachedAt_{};
};

}  // namespace zuroru::adapters
